#include "pcsim/line/phone_book.h"

#include <fstream>
#include <sstream>

#include "pcsim/line/modem.h"

namespace pcsim {

bool ParsePhoneBook(const std::string& text, std::map<std::string, std::string>* book, std::string* error)
{
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::string dialled, address, extra;
        if (!(words >> dialled) || dialled[0] == '#') continue;
        size_t colon = address.npos;
        if ((words >> address)) colon = address.rfind(':');
        if (colon == address.npos || colon == 0 || colon + 1 == address.size() || (words >> extra)) {
            *error = "phone book line " + std::to_string(number) + ": expected NUMBER host:port";
            return false;
        }
        (*book)[ModemResponder::PlainNumber(dialled)] = address;
    }
    return true;
}

bool LoadPhoneBook(const std::string& path, std::map<std::string, std::string>* book, std::string* error)
{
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
