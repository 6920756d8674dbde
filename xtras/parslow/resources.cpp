// The string list is a table in the library: this platform has no resource
// files beside a shared library. Its texts are UTF-8 already.
#include "xtras/parslow/resources.h"

#include <cstring>

namespace parslow {

namespace {

// Holds the plug-in's message texts and its file reference, and copies text into fixed buffers.
// lookupString searches the table between the host's begin and end of resource use, passing the
// reference stored by setFileRef. copyText does the cutting and terminating for both.
struct StringEntry
{
	int number;
	const char* text;
};

const StringEntry kStrings[] = {
    {1001, "out of memory"},
    {1002, "syntax error"},
    {1003, "no element found"},
    {1004, "not well-formed (invalid token)"},
    {1005, "unclosed token"},
    {1006, "partial character"},
    {1007, "mismatched tag"},
    {1008, "duplicate attribute"},
    {1009, "junk after document element"},
    {1010, "illegal parameter entity reference"},
    {1011, "undefined entity"},
    {1012, "recursive entity reference"},
    {1013, "asynchronous entity"},
    {1014, "reference to invalid character number"},
    {1015, "reference to binary entity"},
    {1016, "reference to external entity in attribute"},
    {1017, "XML or text declaration not at start of entity"},
    {1018, "unknown encoding"},
    {1019, "encoding specified in XML declaration is incorrect"},
    {1020, "unclosed CDATA section"},
    {1021, "error in processing external entity reference"},
    {1022, "document is not standalone"},
    {1023, "unexpected parser state"},
    {1024, "entity declared in parameter entity"},
    {1025, "requested feature requires XML_DTD support"},
    {1026, "cannot change setting once parsing has begun"},
    {1027, "unbound prefix"},
    {1028, "must not undeclare prefix"},
    {1029, "incomplete markup in parameter entity"},
    {1030, "XML declaration not well-formed"},
    {1031, "text declaration not well-formed"},
    {1032, "illegal character(s) in public id"},
    {1033, "parser suspended"},
    {1034, "parser not suspended"},
    {1035, "parsing aborted"},
    {1036, "parsing finished"},
    {1037, "cannot suspend in external parameter entity"},
    {1038, "reserved prefix (xml) must not be undeclared or bound to another namespace name"},
    {1039, "reserved prefix (xmlns) must not be declared or undeclared"},
    {1040, "prefix must not be bound to one of the reserved namespace names"},
    {1041, "invalid argument"},
    {1042, "a successful prior call to parse a buffer is required"},
    {1043, "limit on input amplification factor exceeded"},
    {kStringCompletionFailed, "the completion handler could not be called"},
    {kStringEmptyLocation, "no location given to parse"},
    {kStringOutOfMemory, "out of memory while parsing"},
};

char gFileRef[1024];

} // namespace

// A null reference is stored as an empty string, so fileRef never returns null. One of more than
// 1023 bytes is cut.
void setFileRef (const char* ref) { copyText (gFileRef, sizeof (gFileRef), ref ? ref : ""); }

const char* fileRef () { return gFileRef; }

void copyText (char* destination, size_t size, const char* text)
{
	if (!destination || size == 0)
		return;
	size_t n = text ? std::strlen (text) : 0;
	// One byte is kept for the terminator. With size 3 and the bytes 61 C3 A9, n drops from 3 to
	// 2; byte 2 is a continuation byte, so n becomes 1 and only 61 is copied.
	if (n >= size)
	{
		n = size - 1;
		// Back off continuation bytes so that the cut falls before a character.
		while (n > 0 && (static_cast<unsigned char> (text[n]) & 0xC0) == 0x80)
			n--;
	}
	// Skipped for n of 0, where text may be null.
	if (n)
		std::memcpy (destination, text, n);
	destination[n] = 0;
}

void lookupString (moa::IMoaCallback* callback, int number, char* destination, size_t size)
{
	moa::MoaLong token = 0;
	// Without a callback, or when the host refuses, the lookup still runs; inUse makes sure that
	// endUsingResources follows only a begin that succeeded.
	bool inUse = callback && callback->beginUsingResources (fileRef (), &token) == moa::kNoErr;
	// An unlisted number keeps this empty text; parser code 7, asked for as 1007, finds
	// "mismatched tag".
	const char* text = "";
	for (const StringEntry& e : kStrings)
		if (e.number == number)
			text = e.text;
	copyText (destination, size, text);
	if (inUse)
		callback->endUsingResources (fileRef (), token);
}

} // namespace parslow
