// The stored project setup and version record: a bare object archive of a
// PArrangeSetup or a PAppVersion (any class version), or the setup's
// attribute form as XML; what was read is stored again in both forms.
//
// Input: one mode byte (bit 0 big-endian; bits 1-2 the kind: 0 setup
// archive, 1 version archive, 2 setup attributes XML), then the bytes.
#include "streaminput.h"
#include "fuzzobjects.h"

#include "app/project/pappversion.h"
#include "app/project/parrangesetup.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"

#include <vector>

namespace projectsetup_fuzz {

void storeAgain (CmObject& object)
{
	FMemoryStream out;
	{
		FNewArchive writer (&out, true);
		writer.writeObject (&object);
	}
	auto set = adoptPtr (new FAttributes);
	object.storeAttributes (*set);
	auto copy = IPtr<CmObject>::adopt (object.clone ());
	copy->loadAttributes (*set);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	const int kind = (in.mode >> 1) & 3;
	if (kind == 0 || kind == 1)
	{
		FNewArchive reader (&in.stream, false);
		auto object = IPtr<CmObject>::adopt (reader.readObject (kind == 0 ? "PArrangeSetup" : "PAppVersion"));
		if (object)
			storeAgain (*object);
		if (auto* setup = FCast<PArrangeSetup> (object.get ()))
			setup->getMaxVolumeGain ();
		return 0;
	}
	auto record = adoptPtr (new FAttributes);
	{
		FXmlArchive reader (&in.stream, FXmlArchive::kRead);
		reader.readSet ("Setup", *record);
	}
	auto setup = adoptPtr (new PArrangeSetup);
	if (setup->loadAttributes (*record))
		storeAgain (*setup);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto setup = adoptPtr (new PArrangeSetup);
	setup->sampleRate = 96000.f;
	setup->pullFactor = 1.001;
	setup->start.setValue (3600.);
	setup->recordFileType = 0;
	auto version = adoptPtr (new PAppVersion (u"Velora Dozu", u"Version 1.1.1", 400, u"Pro"));
	for (uint8_t mode : {uint8_t (1), uint8_t (0), uint8_t (3), uint8_t (2)})
	{
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, mode);
		FNewArchive writer (&stream, true);
		writer.writeObject ((mode & 2) ? static_cast<CmObject*> (version.get ()) : setup.get ());
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	auto record = adoptPtr (new FAttributes);
	setup->storeAttributes (*record);
	FMemoryStream stream;
	vdfuzz::beginModeSeed (stream, 4);
	{
		FXmlArchive writer (&stream, FXmlArchive::kWrite);
		writer.writeSet ("Setup", *record);
	}
	seeds.push_back (vdfuzz::bytesOf (stream));
}

} // namespace projectsetup_fuzz

VD_FUZZ_TARGET (projectsetup, projectsetup_fuzz::fuzzOne, projectsetup_fuzz::writeSeeds)
