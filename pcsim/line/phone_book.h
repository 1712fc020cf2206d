// The modem's phone book: a text file of lines "NUMBER host:port" (blank
// lines and lines starting with '#' are skipped).  Numbers are kept in the
// modem's plain form (ModemResponder::PlainNumber), so that "555-1234" in
// the book is dialled as ATDT555 1234 too.
#pragma once
#include <map>
#include <string>

namespace pcsim {

bool ParsePhoneBook(const std::string& text, std::map<std::string, std::string>* book, std::string* error);
bool LoadPhoneBook(const std::string& path, std::map<std::string, std::string>* book, std::string* error);

}  // namespace pcsim
