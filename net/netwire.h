// The wire between program instances: discovery datagrams (text, one per
// UDP datagram) and message connections (one framework message per TCP
// connection). Writers and readers are plain functions of their arguments;
// the readers take bytes from the network and refuse whatever is malformed,
// oversized or more than values (see docs/net.md). Any thread; they
// allocate, so never the audio thread.
#pragma once

#include "core/ftypes.h"

#include <string>
#include <vector>

class FMessage;

namespace NetWire {

/** The prefix of an availability datagram (ends in a space). */
constexpr const char8* kAvailablePrefix = "pock...pock...KORVATHEN ";
/** The prefix of a good-bye datagram (the description follows directly). */
constexpr const char8* kGoodbyePrefix = "bye bye";

/** Longest receiver name, message ID and attribute name taken (bytes). */
constexpr int32 kMaxNameBytes = 255;
/** Most bytes of one message connection taken. */
constexpr int32 kMaxConnectionBytes = 256 * 1024;
/** Most attributes of one message taken. */
constexpr int32 kMaxAttributes = 256;
/** Longest datagram read (the rest is cut, and the field the cut falls in
 * is not read). */
constexpr int32 kDatagramBuffer = 1024;
/** Most addresses one datagram may list (more are ignored). */
constexpr int32 kMaxAddresses = 16;

/** What a discovery datagram says. */
struct Announcement
{
	bool goodbye = false;
	std::string programName; ///< "_" read back as spaces
	std::string version;     ///< "_" read back as spaces
	uint16 port = 0;         ///< the sender's message port
	std::string hostName;    ///< as sent
	std::vector<std::string> addresses; ///< the dotted IPv4 addresses listed, in order
};

/** The datagram's bytes, its NUL included: the prefix, then program name,
 * version (spaces as "_"), port, host name and each address, separated by
 * single spaces. */
std::string writeDatagram (bool goodbye, const std::string& programName, const std::string& version, uint16 port,
                           const std::string& hostName, const std::vector<std::string>& addresses);
/** Reads one datagram (up to its first NUL, trimmed); false when it has
 * neither prefix, lacks one of the first four fields, names a port outside
 * 1 to 65535, or a host name longer than kMaxNameBytes or with blanks or
 * control characters. Listed texts that are
 * no dotted IPv4 address are left out. Bytes that fill kDatagramBuffer
 * without a NUL were cut: their last field is left out. */
bool readDatagram (const void* bytes, int64 count, Announcement& out);
/** A dotted IPv4 address ("a.b.c.d", each 0 to 255, no more). */
bool isDottedAddress (const std::string& text);
/** As isDottedAddress; the address in host byte order into out. */
bool parseDottedAddress (const std::string& text, uint32& out);

/** The bytes of one message connection: the receiver name (archive string),
 * the int32 marker 0 and the message in its archive form, big-endian. False
 * when the message holds anything but integers, floats and texts, or a name
 * is longer than kMaxNameBytes. */
bool writeConnection (const char8* receiverName, FMessage* message, std::string& out);
/** Reads the bytes of one message connection; the message (one reference for
 * the caller) and its receiver name, or null when the layout is broken, the
 * marker is not 0, a name is too long, its texts together (a text named
 * again by reference counts again) are longer than kMaxConnectionBytes, or
 * any attribute is not an integer,
 * float or text (then the whole message is refused: nothing but the text
 * class is ever named, and no object is made from these bytes). */
FMessage* readConnection (const void* bytes, int64 count, std::string& receiverName);

} // namespace NetWire
