// The message connection reader: crafted bytes as the whole of one
// connection, read as the message receiver reads them (values only), then
// the message used as a receiver would and written again.
#include "fuzzobjects.h"
#include "fuzztarget.h"

#include "core/fmessage.h"
#include "net/netwire.h"

#include <cstring>
#include <string>

namespace netconnection_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	std::string name;
	FMessage* message = NetWire::readConnection (data, (int64)size, name);
	if (!message)
		return 0;
	if (name.empty () || (int32)name.size () > NetWire::kMaxNameBytes)
		__builtin_trap ();
	// What a receiver does with it: read its values, copy it, pass it on.
	FStringIDAttributeList& attributes = message->getAttributes ();
	size_t textBytes = 0;
	for (int32 i = 0; i < attributes.countAttributes (); i++)
		if (FStringIDAttribute* entry = attributes.attributeAt (i))
		{
			if (entry->getKind () == FAttributeValue::kObject || entry->getKind () == FAttributeValue::kInterface)
				__builtin_trap (); // never an object from the network
			if (const char8* text = message->getString8 (entry->getKey ()))
				textBytes += std::strlen (text);
			message->getInt (entry->getKey ());
		}
	// Texts named again by reference count again: never more than a
	// connection holds (in 8-bit form; a 16-bit text counts twice as wide).
	if (textBytes > (size_t)NetWire::kMaxConnectionBytes * 2)
		__builtin_trap ();
	vdfuzz::exercise (message);
	std::string again;
	// Written again, every text in full: within the limit unless the
	// references made it longer.
	if (!NetWire::writeConnection (name.c_str (), message, again) && again.size () <= (size_t)NetWire::kMaxConnectionBytes)
		__builtin_trap ();
	if (again.size () > (size_t)NetWire::kMaxConnectionBytes)
	{
		message->release ();
		return 0;
	}
	std::string nameBack;
	FMessage* back = NetWire::readConnection (again.data (), (int64)again.size (), nameBack);
	if (!back || nameBack != name || back->getAttributes ().countAttributes () != attributes.countAttributes ())
		__builtin_trap ();
	back->release ();
	message->release ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto add = [&seeds] (const char8* receiver, FMessage* message) {
		std::string bytes;
		if (NetWire::writeConnection (receiver, message, bytes))
			seeds.emplace_back (bytes.begin (), bytes.end ());
		message->release ();
	};
	auto* hello = new FMessage ("kSendHalloMsg");
	hello->setInt ("msgPort", 6991);
	add ("kNetMessengerName", hello);
	auto* take = new FMessage ("Take Started");
	take->setInt ("track", 12);
	take->setFloat ("gain", -3.5);
	take->setString8 ("name", "Lead Vocal");
	take->setString16 ("artist", u"Zo\u00EB Quartet");
	take->setString8 ("notes", std::string (200, 'n').c_str ());
	add ("Recorder", take);
	add ("r", new FMessage (""));

	// One long text, then 255 attributes naming it again by reference (four
	// bytes each): read, it would be 10 MB; refused.
	auto* longText = new FMessage ("id");
	longText->setString8 ("t", std::string (40000, 'x').c_str ());
	std::string bytes;
	if (NetWire::writeConnection ("r", longText, bytes))
	{
		const size_t countAt = 6 + 4 + 7; // "r", the marker, "id"
		bytes[countAt + 3] = 0; // 256 attributes
		bytes[countAt + 2] = 1;
		for (int32 i = 0; i < 255; i++)
		{
			std::string key = "a" + std::to_string (i);
			bytes += std::string ("\0\0\0", 3) + char (key.size () + 1) + key + '\0';
			bytes += std::string ({char (FAttributeValue::kText >> 8), char (FAttributeValue::kText & 0xff)});
			bytes += std::string ("\0\0\0\x02", 4); // the first text (item 2; the class is item 1)
		}
		seeds.emplace_back (bytes.begin (), bytes.end ());
	}
	longText->release ();
}

} // namespace netconnection_fuzz

VD_FUZZ_TARGET (netconnection, netconnection_fuzz::fuzzOne, netconnection_fuzz::writeSeeds)
