// The message connection reader: crafted bytes as the whole of one
// connection, read as the message receiver reads them (values only), then
// the message used as a receiver would and written again.
#include "fuzzobjects.h"
#include "fuzztarget.h"

#include "core/fmessage.h"
#include "net/netwire.h"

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
	for (int32 i = 0; i < attributes.countAttributes (); i++)
		if (FStringIDAttribute* entry = attributes.attributeAt (i))
		{
			if (entry->getKind () == FAttributeValue::kObject || entry->getKind () == FAttributeValue::kInterface)
				__builtin_trap (); // never an object from the network
			message->getString8 (entry->getKey ());
			message->getInt (entry->getKey ());
		}
	vdfuzz::exercise (message);
	std::string again;
	if (!NetWire::writeConnection (name.c_str (), message, again))
		__builtin_trap ();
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
}

} // namespace netconnection_fuzz

VD_FUZZ_TARGET (netconnection, netconnection_fuzz::fuzzOne, netconnection_fuzz::writeSeeds)
