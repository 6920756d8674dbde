#include "net/netwire.h"

#include "core/fmessage.h"
#include "objects/cmstring.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST (NetWireDatagram, WrittenTextReadsBack)
{
	std::string bytes = NetWire::writeDatagram (false, "Velora Dozu", "1.2 beta", 6991, "studio-a", {"10.0.0.5", "10.0.0.6"});
	EXPECT_EQ (bytes, std::string ("pock...pock...KORVATHEN Velora_Dozu 1.2_beta 6991 studio-a 10.0.0.5 10.0.0.6") + '\0');
	NetWire::Announcement said;
	ASSERT_TRUE (NetWire::readDatagram (bytes.data (), (int64)bytes.size (), said));
	EXPECT_FALSE (said.goodbye);
	EXPECT_EQ (said.programName, "Velora Dozu");
	EXPECT_EQ (said.version, "1.2 beta");
	EXPECT_EQ (said.port, 6991);
	EXPECT_EQ (said.hostName, "studio-a");
	EXPECT_EQ (said.addresses, (std::vector<std::string> {"10.0.0.5", "10.0.0.6"}));

	std::string bye = NetWire::writeDatagram (true, "Velora_Dozu", "1", 65535, "", {});
	EXPECT_EQ (bye, std::string ("bye byeVelora_Dozu 1 65535 unknown") + '\0');
	ASSERT_TRUE (NetWire::readDatagram (bye.data (), (int64)bye.size (), said));
	EXPECT_TRUE (said.goodbye);
	EXPECT_EQ (said.programName, "Velora Dozu"); // an "_" of the name itself arrives as a space
	EXPECT_EQ (said.hostName, "unknown");
	EXPECT_TRUE (said.addresses.empty ());
}

TEST (NetWireDatagram, MalformedOnesAreRefused)
{
	struct Case
	{
		const char* text;
		bool taken;
		uint16 port;
		size_t addresses;
	};
	const Case cases[] = {
	    {"pock...pock...KORVATHEN a b 6991 host", true, 6991, 0},
	    {"  pock...pock...KORVATHEN a b 6991 host 1.2.3.4  \n", true, 6991, 1},
	    {"pock...pock...KORVATHEN a b port6991 host", true, 6991, 0},
	    {"pock...pock...KORVATHEN a b 6991", false, 0, 0},
	    {"pock...pock...KORVATHEN a b 0 host", false, 0, 0},
	    {"pock...pock...KORVATHEN a b -5 host", false, 0, 0},
	    {"pock...pock...KORVATHEN a b 70000 host", false, 0, 0},
	    {"pock...pock...KORVATHEN a b 99999999999999999999 host", false, 0, 0},
	    {"pock...pock...KORVATHEN a b 6991 host not-an-address 1.2.3 1.2.3.4.5 256.1.1.1 9.9.9.9", true, 6991, 1},
	    {"pock...pock...KORVATHEN a  6991 host", true, 6991, 0}, // the doubled space: an empty version
	    {"pock...pock...KORVATHEN a b  6991 host", false, 0, 0}, // here an empty port
	    {"xpock...pock...KORVATHEN a b 6991 host", false, 0, 0},
	    {"bye bye a b 7000 host", false, 0, 0}, // exactly 7 bytes skipped: an empty name, "b" as port
	    {"bye byea b 7000 host", true, 7000, 0},
	    {"", false, 0, 0},
	    {"bye byea b 1 \t", false, 0, 0}, // a host name of blanks
	    {"bye byea b 1 ho\x01st", false, 0, 0},
	};
	for (const Case& c : cases)
	{
		NetWire::Announcement said;
		EXPECT_EQ (NetWire::readDatagram (c.text, (int64)std::strlen (c.text), said), c.taken) << c.text;
		if (c.taken)
		{
			EXPECT_EQ (said.port, c.port) << c.text;
			EXPECT_EQ (said.addresses.size (), c.addresses) << c.text;
		}
	}
	std::string longHost = "pock...pock...KORVATHEN a b 6991 " + std::string (300, 'h');
	NetWire::Announcement said;
	EXPECT_FALSE (NetWire::readDatagram (longHost.data (), (int64)longHost.size (), said));
	// Bytes after the NUL are not read.
	const char withTail[] = "bye byea b 1 h\0garbage";
	ASSERT_TRUE (NetWire::readDatagram (withTail, sizeof (withTail), said));
	EXPECT_EQ (said.hostName, "h");
}

// A datagram longer than the receiver's buffer arrives cut there: the field
// the cut falls in is not read as if it were whole.
TEST (NetWireDatagram, ACutDatagramLeavesItsCutFieldOut)
{
	auto padded = [] (const std::vector<std::string>& addresses, const std::string& endingAt, size_t keep) {
		// The program name grows until the buffer ends keep bytes into endingAt.
		std::string text = NetWire::writeDatagram (false, "P", "1", 6991, "studio-a", addresses);
		const size_t at = text.find (endingAt);
		return NetWire::writeDatagram (false, std::string (NetWire::kDatagramBuffer - at - keep + 1, 'P'), "1",
		                               6991, "studio-a", addresses);
	};
	NetWire::Announcement said;
	// Cut inside the second address: "10.0.0.1" of "10.0.0.123" is no address of the peer's.
	std::string text = padded ({"10.0.0.7", "10.0.0.123"}, "10.0.0.123", 8);
	ASSERT_GT (text.size (), (size_t)NetWire::kDatagramBuffer);
	ASSERT_EQ (text.substr (NetWire::kDatagramBuffer - 8, 8), "10.0.0.1");
	ASSERT_TRUE (NetWire::readDatagram (text.data (), NetWire::kDatagramBuffer, said));
	EXPECT_EQ (said.addresses, std::vector<std::string> ({"10.0.0.7"}));
	// Cut right after a whole address and its space: that address is read.
	text = padded ({"10.0.0.7", "10.0.0.123"}, "10.0.0.123", 0);
	ASSERT_TRUE (NetWire::readDatagram (text.data (), NetWire::kDatagramBuffer, said));
	EXPECT_EQ (said.addresses, std::vector<std::string> ({"10.0.0.7"}));
	// Cut inside the host name: too few whole fields.
	text = padded ({}, "studio-a", 6);
	EXPECT_FALSE (NetWire::readDatagram (text.data (), NetWire::kDatagramBuffer, said));
	// A datagram that fills the buffer with its NUL is whole.
	text = padded ({"10.0.0.7", "10.0.0.123"}, "10.0.0.123", 11);
	ASSERT_EQ (text.size (), (size_t)NetWire::kDatagramBuffer);
	ASSERT_TRUE (NetWire::readDatagram (text.data (), NetWire::kDatagramBuffer, said));
	EXPECT_EQ (said.addresses, std::vector<std::string> ({"10.0.0.7", "10.0.0.123"}));
}

FMessage* sample ()
{
	auto* message = new FMessage ("Take Started");
	message->setInt ("track", 12);
	message->setFloat ("gain", -3.5);
	message->setString8 ("name", "Lead Vocal");
	message->setString16 ("artist", u"Zoë Quartet");
	message->setString8 ("long", std::string (300, 'x').c_str ());
	return message;
}

TEST (NetWireConnection, ValuesTravelWithTheirReceiver)
{
	FMessage* message = sample ();
	std::string bytes;
	ASSERT_TRUE (NetWire::writeConnection ("Record Panel", message, bytes));
	// The receiver name as an archive string, big-endian, then the marker 0.
	ASSERT_GT (bytes.size (), 21u);
	EXPECT_EQ (std::string (bytes.data (), 4), std::string ("\0\0\0\x0d", 4));
	EXPECT_EQ (std::string (bytes.data () + 4, 13), std::string ("Record Panel\0", 13));
	EXPECT_EQ (std::string (bytes.data () + 17, 4), std::string (4, '\0'));
	std::string name;
	FMessage* read = NetWire::readConnection (bytes.data (), (int64)bytes.size (), name);
	ASSERT_NE (read, nullptr);
	EXPECT_EQ (name, "Record Panel");
	EXPECT_TRUE (read->hasId ("Take Started"));
	EXPECT_EQ (read->getInt ("track"), 12);
	EXPECT_DOUBLE_EQ (read->getFloat ("gain"), -3.5);
	EXPECT_STREQ (read->getString8 ("name"), "Lead Vocal");
	EXPECT_EQ (std::u16string (read->getString16 ("artist")), u"Zoë Quartet");
	EXPECT_EQ (std::string (read->getString8 ("long")), std::string (300, 'x'));
	read->release ();
	message->release ();
}

TEST (NetWireConnection, ObjectsAndBrokenLayoutsAreRefused)
{
	// An object attribute: not written, and not read when a peer writes it.
	FMessage* message = sample ();
	message->setObject ("payload", new CmString ("x"), true);
	std::string bytes;
	EXPECT_FALSE (NetWire::writeConnection ("r", message, bytes));
	message->removeAttribute ("payload");
	ASSERT_TRUE (NetWire::writeConnection ("r", message, bytes));
	message->release ();
	std::string name;
	auto refused = [&name] (const std::string& b) {
		FMessage* read = NetWire::readConnection (b.data (), (int64)b.size (), name);
		if (read)
			read->release ();
		return read == nullptr && name.empty ();
	};
	// Each attribute's flags follow its name; find the integer's and make it an object.
	std::string asObject = bytes;
	size_t at = asObject.find (std::string ("track\0", 6));
	ASSERT_NE (at, std::string::npos);
	asObject[at + 7] = 0x02; // kObject instead of kInteger (flags are big-endian)
	EXPECT_TRUE (refused (asObject));
	std::string otherClass = bytes;
	at = otherClass.find ("CmString");
	ASSERT_NE (at, std::string::npos);
	otherClass.replace (at, 8, "FMessage");
	EXPECT_TRUE (refused (otherClass));
	std::string marker = bytes;
	marker[9] = 1; // the marker after "r\0" (4 + 2 bytes) and three zero bytes
	EXPECT_TRUE (refused (marker));
	EXPECT_TRUE (refused (bytes.substr (0, bytes.size () - 3)));
	EXPECT_TRUE (refused (std::string ()));
	// Names above the cap, both ways.
	FMessage* plain = new FMessage ("id");
	std::string longName (NetWire::kMaxNameBytes + 1, 'n');
	EXPECT_FALSE (NetWire::writeConnection (longName.c_str (), plain, bytes));
	std::string forged = std::string ("\0\0\x01\x01", 4) + longName + '\0' + std::string (4, '\0');
	forged += std::string ("\0\0\0\x03id\0", 7) + std::string (4, '\0');
	EXPECT_TRUE (refused (forged));
	// A count of attributes below 0 is no layout of a message.
	std::string negative = std::string ("\0\0\0\x02r\0", 6) + std::string (4, '\0') +
	                       std::string ("\0\0\0\x03id\0", 7) + std::string ("\xff\xff\xff\xfb", 4);
	EXPECT_TRUE (refused (negative));
	EXPECT_FALSE (refused (negative.substr (0, negative.size () - 4) + std::string (4, '\0')));
	plain->release ();
	// More bytes than a connection may hold.
	std::string huge (NetWire::kMaxConnectionBytes + 1, '\0');
	EXPECT_TRUE (refused (huge));
}

TEST (NetWireConnection, TextsNamedAgainCountAgainstTheLimit)
{
	// One long text, then attributes that each name it again by reference
	// (four bytes): the message read would be hundreds of times the bytes.
	auto* message = new FMessage ("id");
	message->setString8 ("t", std::string (40000, 'x').c_str ());
	std::string bytes;
	ASSERT_TRUE (NetWire::writeConnection ("r", message, bytes));
	message->release ();
	const size_t countAt = 6 + 4 + 7; // "r", the marker, "id"
	ASSERT_EQ (bytes.substr (countAt, 4), std::string ("\0\0\0\x01", 4));
	auto withReferences = [&] (int32 references) {
		std::string forged = bytes;
		int32 count = 1 + references;
		for (int32 shift = 24, i = 0; i < 4; i++, shift -= 8)
			forged[countAt + (size_t)i] = char ((count >> shift) & 0xff);
		for (int32 i = 0; i < references; i++)
		{
			std::string key = "a" + std::to_string (i);
			forged += std::string ("\0\0\0", 3) + char (key.size () + 1) + key + '\0';
			forged += std::string ({char (FAttributeValue::kText >> 8), char (FAttributeValue::kText & 0xff)});
			forged += std::string ("\0\0\0\x02", 4); // the text read first (the class is item 1)
		}
		return forged;
	};
	std::string name;
	FMessage* once = NetWire::readConnection (withReferences (0).data (), (int64)withReferences (0).size (), name);
	ASSERT_NE (once, nullptr) << "the layout as written reads";
	once->release ();
	std::string one = withReferences (1);
	FMessage* twice = NetWire::readConnection (one.data (), (int64)one.size (), name);
	ASSERT_NE (twice, nullptr) << "a text named again within the limit is taken";
	EXPECT_EQ (std::string (twice->getString8 ("a0")), std::string (40000, 'x'));
	twice->release ();
	std::string many = withReferences (255);
	ASSERT_LT (many.size (), (size_t)NetWire::kMaxConnectionBytes);
	EXPECT_EQ (NetWire::readConnection (many.data (), (int64)many.size (), name), nullptr);
	EXPECT_TRUE (name.empty ());
}

} // namespace
