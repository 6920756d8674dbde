// Warp scales of clips read from crafted bytes in both stored forms: the
// binary body (pin count, pins, four numbers, offsets) at a class version,
// or the attribute form (the pins in the list "WarpTab"); then mapped both
// ways at ordinary, huge and non-number positions, directly and through a
// warp context, copied, compared and stored again.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the attribute form, bit 2
// its XML form, bits 3-4 the class version 0 to 2 of the binary body), then
// the bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"
#include "streaminput.h"

#include "audio/clips/paudiowarpscale.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "vdtest/bodyarchive.h"

#include <cmath>

namespace audiowarpscale_fuzz {

constexpr const char8* kRootName = "WarpScale";

struct VersionArchive : vdtest::BodyArchive
{
	VersionArchive (FStream* stream, int32 classVersion) : BodyArchive (stream, false) { version = classVersion; }
};

void useScale (PAudioWarpScale& scale)
{
	for (double x : {0., 1., -1., 50.5, 1e9, -1e300, 1e300, double (NAN), double (INFINITY)})
	{
		scale.mapPositionToWarped (x);
		scale.mapWarpedToPosition (x);
	}
	for (int32 i = 0; i < scale.countPins () && i < 64; i++)
	{
		scale.mapPositionToWarped (scale.getPin (i)->position);
		scale.mapWarpedToPosition (scale.getPin (i)->warped);
	}
	PWarpContext context (&scale);
	context.setDomain (TTimeDomain (TTimeDomain::kSeconds, 1.));
	context.unwarp (context.warp (0.25));
	IPtr<PAudioWarpScale> copy = adoptPtr (new PAudioWarpScale (scale));
	copy->isEqual (&scale);
	scale.isEqual (copy.get ());
	vdfuzz::exercise (copy.get ());
	vdtest::storeBody (*copy, kLittleEndian);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto scale = adoptPtr (new PAudioWarpScale);
	if (in.mode & 2)
	{
		auto set = adoptPtr (new FAttributes);
		if (in.mode & 4)
		{
			FXmlArchive reader (&in.stream, FXmlArchive::kRead);
			reader.readSet (kRootName, *set);
		}
		else
		{
			FNewArchive embedding (&in.stream, false);
			FBinArchive reader (&in.stream, FBinArchive::kRead, &embedding);
			reader.readTopLevelSet (*set);
		}
		scale->loadAttributes (*set);
	}
	else
	{
		VersionArchive archive (&in.stream, (in.mode >> 3) % 3);
		scale->load (archive);
	}
	useScale (*scale);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto scale = adoptPtr (new PAudioWarpScale);
	scale->insertPin (new PWarpTab (0, 0));
	scale->insertPin (new PWarpTab (44100, 88200));
	scale->insertPin (new PWarpTab (88200, 100000));
	scale->getPin (1)->quantOffset = 12.5;
	for (uint8_t version = 0; version < 3; version++)
		for (uint8_t order = 0; order < 2; order++)
		{
			FMemoryStream stream;
			const uint8_t mode = uint8_t (order | (version << 3));
			vdfuzz::beginModeSeed (stream, mode);
			vdtest::BodyArchive archive (&stream, true);
			scale->store (archive);
			vdfuzz::Bytes bytes = vdfuzz::bytesOf (stream);
			if (version == 0)
				bytes.resize (1 + 4 + 3 * 16);
			else if (version == 1)
				bytes.resize (1 + 4 + 3 * 16 + 32);
			seeds.push_back (bytes);
		}
	auto set = adoptPtr (new FAttributes);
	scale->storeAttributes (*set);
	for (uint8_t mode : {uint8_t (2), uint8_t (2 | 4)})
	{
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, mode);
		if (mode & 4)
			FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (kRootName, *set);
		else
			FBinArchive (&stream, FBinArchive::kWrite, nullptr).writeSet (*set);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
}

} // namespace audiowarpscale_fuzz

VD_FUZZ_TARGET (audiowarpscale, audiowarpscale_fuzz::fuzzOne, audiowarpscale_fuzz::writeSeeds)
