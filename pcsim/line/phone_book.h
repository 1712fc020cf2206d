// The modem's phone book: a text file of lines "NUMBER host:port" (blank
// lines and lines starting with '#' are skipped).  The last word is the
// address and the words before it the number, kept in the modem's plain
// form (ModemResponder::PlainNumber): "555 1234", "555-1234" and "(555)
// 1234" are one number, dialled as ATDT555 1234 too.  A number listed
// twice is an error; a number in the book, the demo host's among them,
// dials what the book says.
#pragma once
#include <map>
#include <string>

namespace pcsim {

bool ParsePhoneBook(const std::string& text, std::map<std::string, std::string>* book, std::string* error);
bool LoadPhoneBook(const std::string& path, std::map<std::string, std::string>* book, std::string* error);

}  // namespace pcsim
