#pragma once
// The system's code pages. The 8-bit ("ANSI") code page is UTF-8; the OEM
// code page is the DOS code page of the user's locale: 850 for Western
// European locales, 437 otherwise. $VMK_OEM_CODEPAGE or setOemCodePage
// override it.

#include <string>
#include <string_view>

namespace platform {

unsigned oemCodePage();
// 0 returns to the locale's choice.
void setOemCodePage(unsigned codePage);

// OEM -> ANSI (UTF-8), byte by byte: bytes below 0x80 stay, each byte from
// 0x80 on becomes the UTF-8 form of its OEM character (one to three bytes).
// A byte the code page does not define becomes '?'.
std::string oemToAnsi(std::string_view oemText);

}  // namespace platform
