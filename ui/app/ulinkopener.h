// Opening links in the desktop's browser or mail program. Only the schemes
// http, https and mailto are opened; an address without a scheme
// ("www.example.org/manual") is taken as a web address and opened as
// "http://" followed by it. Local files are opened only through
// openLocalFile, which takes file links alone. The link reaches the
// desktop's opener as one argument of an argument list, never through a
// shell. Mail links are built with
// every field escaped, so no text can add a header or a recipient. Main
// thread.
#pragma once

#include "core/ftypes.h"

#include <string>

namespace ULinkOpener {

/** Whether the link starts with an allowed scheme ("http:", "https:",
 * "mailto:"; any case) and holds no control character. */
bool isAllowed (const char* link);
/** The link that open hands over: an allowed link as it is; an address
 * without a scheme (it starts with a letter or digit and holds no space or
 * control character) with "http://" in front; empty for anything else. */
std::string toOpenable (const char* link);
/** Hands the openable form of the link to the platform's opener; false
 * when there is none or the opener could not be started. With
 * notOpenedText (translated, its "%s" the link handed over), a link that
 * nothing opens is told once in passing (PlatformServices::openLink). */
bool open (const char* link, const char16* notOpenedText = nullptr);
/** Hands a "file:" link (any case of the scheme, no control character) to
 * the platform's opener; false for any other link. */
bool openLocalFile (const char* link);
/** "mailto:" with the address and the subject and body fields, each
 * percent-escaped (UTF-8 bytes); empty fields are left out. */
std::string makeMailLink (const char* address, const char* subject, const char* body);
/** "file://" and the path (UTF-8 bytes), every byte other than letters,
 * digits, "-", ".", "_", "~" and "/" percent-escaped, so "#", "?", "%" and
 * control characters in a name stay part of the name; then "#" and the
 * anchor escaped the same way when one is given. */
std::string makeFileLink (const std::string& path, const std::string& anchor = {});

} // namespace ULinkOpener
