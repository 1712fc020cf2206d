#include "pcsim/line/phone_book.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "pcsim/line/modem.h"

namespace pcsim {

bool ParsePhoneBook(const std::string& text, std::map<std::string, std::string>* book, std::string* error)
{
    std::istringstream in(text);
    std::string line;
    std::map<std::string, int> listed_on;  // number -> its line, for duplicates
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::vector<std::string> all;
        for (std::string word; words >> word;) all.push_back(word);
        if (all.empty() || all[0][0] == '#') continue;
        // The last word is the address; the words before it are the
        // number, whose spaces do not count.
        const std::string& address = all.back();
        size_t colon = address.rfind(':');
        if (all.size() < 2 || colon == std::string::npos || colon == 0 || colon + 1 == address.size()) {
            *error = "phone book line " + std::to_string(number) + ": expected NUMBER host:port";
            return false;
        }
        std::string dialled;
        for (size_t w = 0; w + 1 < all.size(); ++w) dialled += all[w];
        std::string plain = ModemResponder::PlainNumber(dialled);
        if (plain.empty()) {
            *error = "phone book line " + std::to_string(number) + ": no number before " + address;
            return false;
        }
        if (auto seen = listed_on.find(plain); seen != listed_on.end()) {
            *error = "phone book line " + std::to_string(number) + ": " + dialled + " is already on line " +
                     std::to_string(seen->second);
            return false;
        }
        listed_on[plain] = number;
        (*book)[plain] = address;
    }
    return true;
}

bool LoadPhoneBook(const std::string& path, std::map<std::string, std::string>* book, std::string* error)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        *error = "phone book " + path + " is not a file";
        return false;
    }
    std::ifstream file(path);
    if (!file) {
        *error = "cannot read phone book " + path;
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    if (!ParsePhoneBook(text.str(), book, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

}  // namespace pcsim
