// Media descriptors and user attribute definitions in both stored forms: read,
// asked for their name and attributes, copied and stored again.
//
// Input: one mode byte (bit 0 big-endian; bits 1-2 the kind: 0 descriptor
// archive, 1 descriptor attribute XML, 2 user attributes archive, 3 user
// attributes XML), then the bytes.
#include "streaminput.h"
#include "fuzzobjects.h"

#include "audio/clips/pmediadescriptor.h"
#include "core/fvariant.h"
#include "core/iptr.h"
#include "pool/puserattributes.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fnpath.h"
#include "storage/fxmlarchive.h"

#include <vector>

namespace mediadescriptor_fuzz {

// Both descriptor kinds end up here, kind 0 from the archive and kind 1 from XML, so the two forms
// get the same checks.
void useDescriptor (PMediaDescriptor& medium)
{
	medium.getName ();
	FVariant value;
	// At most eight attributes are queried however many the input stored, and an index that yields
	// no entry is skipped.
	for (int32 i = 0; i < medium.countAttributes () && i < 8; i++)
		if (FStringIDAttribute* entry = medium.attributeAt (i))
			medium.getMediaAttribute (entry->getKey (), value);
	// Flips between zero and non-zero, so the setter is always given a different number: 0 becomes
	// 1, and 5 becomes 0.
	medium.setHistoryNumber (medium.getHistoryNumber () == 0 ? 1 : 0);
	vdfuzz::exercise (&medium);
}

// The read result is dropped, so after a failed read the callers go on to load whatever the record
// holds.
void readSet (FMemoryStream& stream, const char* name, FAttributes& record)
{
	FXmlArchive reader (&stream, FXmlArchive::kRead);
	reader.readSet (name, record);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	// Bit 0 is shifted out, leaving the kind: mode 5 (binary 101) gives kind 2, a big-endian user
	// attributes archive.
	int kind = (in.mode >> 1) & 3;
	if (kind == 0 || kind == 2)
	{
		FNewArchive reader (&in.stream, false);
		IPtr<CmObject> object = IPtr<CmObject>::adopt (reader.readObject (kind == 0 ? "PMediaDescriptor" : "PUserAttributes"));
		// The bytes may yield no object or one of another class. Only a real descriptor gets the
		// descriptor calls; other objects, user attributes included, are just exercised.
		if (auto* medium = object ? FCast<PMediaDescriptor> (object.get ()) : nullptr)
			useDescriptor (*medium);
		else if (object)
			vdfuzz::exercise (object.get ());
		return 0;
	}
	auto record = adoptPtr (new FAttributes);
	readSet (in.stream, kind == 1 ? "Medium" : "UserAttributes", *record);
	if (kind == 1)
	{
		auto medium = adoptPtr (new PMediaDescriptor);
		medium->loadAttributes (*record);
		useDescriptor (*medium);
	}
	else
	{
		auto set = adoptPtr (new PUserAttributes);
		set->loadAttributes (*record);
		// Adds to the set as loaded, so a new entry must cope with whatever definitions the input
		// left there.
		set->addNew ();
		vdfuzz::exercise (set.get ());
	}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto medium = adoptPtr (new PMediaDescriptor (adoptPtr (new FNPath (u"/tmp/take.wav", FPath::kFile)).get ()));
	medium->setHistoryNumber (2);
	medium->setOriginTime (12.5);
	medium->setAssetOID ("asset-7");
	medium->setMediaAttribute ("Rating", FVariant (int64 (4)), true);
	medium->setMediaAttribute ("Note", FVariant ("kept"), true);
	medium->setMediaAttribute ("Scratch", FVariant (1.5), false);
	auto set = adoptPtr (new PUserAttributes);
	set->addNew ();
	set->add (new PUserAttribute (u"Mood", PUserAttribute::kCheckMark));
	// The order matters: index times two is the archive kind fuzzOne decodes, and one more is the
	// XML kind.
	CmObject* objects[] = {medium.get (), set.get ()};
	for (int32 which = 0; which < 2; which++)
	{
		for (uint8_t order : {0, 1})
		{
			FMemoryStream stream;
			// The shift binds tighter than the bitwise or, so which 1 with order 1 gives 1 | 4 =
			// 5.
			vdfuzz::beginModeSeed (stream, uint8 (order | (which * 2) << 1));
			FNewArchive writer (&stream, true);
			writer.writeObject (objects[which]);
			seeds.push_back (vdfuzz::bytesOf (stream));
		}
		auto record = adoptPtr (new FAttributes);
		objects[which]->storeAttributes (*record);
		FMemoryStream stream;
		// Gives mode 2 for the descriptor and 6 for the user attributes, kinds 1 and 3 with bit 0
		// clear.
		vdfuzz::beginModeSeed (stream, uint8 ((which * 2 + 1) << 1));
		{
			FXmlArchive writer (&stream, FXmlArchive::kWrite);
			// The set names must match those fuzzOne passes to readSet.
			writer.writeSet (which == 0 ? "Medium" : "UserAttributes", *record);
		}
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
}

} // namespace mediadescriptor_fuzz

VD_FUZZ_TARGET (mediadescriptor, mediadescriptor_fuzz::fuzzOne, mediadescriptor_fuzz::writeSeeds)
