/*
 * Reads a wave file through a play order made of slices and checks which file frame each output
 * sample came from. A stage installed in the TEternalToProjectTransformer singleton supplies fixed
 * slices, and the value of each file frame encodes its index, so a sample misplaced by one frame
 * fails the comparison. The wave handler, the sample kernels and the stage are process-wide state
 * that the first test sets up and takes down again. The second test creates the player through the
 * class registry under three names.
 */
#include "engine/bus/kpxopfreezeplayer.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "core/classfactory.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"
#include "core/iptr.h"
#include "storage/fnpath.h"
#include "timing/tprojecttime.h"
#include "vdtest/chunklister.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/** A play order that hands out two slices for every range: the first from
 * project frame 100 to 1000.9996, the rest from frame 20000 on. */
class FreezePlayerTwoSlices : public CmObject, public IEternalTransformer
{
public:
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IEternalTransformer::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IEternalTransformer*> (this);
			return kResultOk;
		}
		return CmObject::queryInterface (_iid, obj);
	}
	// Both bases declare the reference count calls; forwarding them keeps one count, the one in
	// CmObject.
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
	using CmObject::update;
	void update (bool) override {}
	int32 getChangeCount () override { return 7; }
	bool transformRange (const TTimeDomain&, TProjectSlices& slices, double start, double end) override
	{
		TProjectSlice first;
		first.projectStart = 100;
		// Plain truncation would end the slice at 1000, and out[900] would already hold frame
		// 20000.
		first.projectEnd = 1000.9996;
		// For a range starting at 5000 the offset is 4900, so project frame 100 falls on 5000.
		first.eternalOffset = start - 100;
		slices.add (first);
		TProjectSlice second;
		second.projectStart = 20000;
		// This slice alone is as long as the whole range, so 901 + 2048 frames are on offer for
		// 2048 asked. The player has to stop after 1147 frames of it.
		second.projectEnd = 20000 + (end - start);
		slices.add (second);
		return true;
	}
	double transformTime (const TTimeDomain&, double eternal) override { return eternal; }
	void jumpPerformed () override {}
	void locatePerformed () override {}
	double reservedValue () override { return 0.; }
	int32 reservedIndex () override { return -1; }
	void reservedNotice1 () override {}
	void reservedNotice2 () override {}
	int32 reservedCount () override { return 0; }
};

} // namespace

TEST (FreezePlayer, ReadsEverySliceOfThePlayOrderCutAThousandthAwayFromZero)
{
	vdtest::TempFolder folder;
	const std::string path = (folder.path () / "freeze.wav").string ();
	// Frame f of the file holds (f + 1) / 2^20.
	auto written = vdtest::runProgram (
	    {"/usr/bin/python3", "-c",
	     "import sys, soundfile, numpy as np\n"
	     "soundfile.write (sys.argv[1], (np.arange (48000, dtype=np.float64) + 1) / 2**20, 48000, subtype='FLOAT')\n",
	     path});
	if (written.first != 0)
		GTEST_SKIP () << "no soundfile writer: " << written.second;
	// The result is kept so that the end of the test unregisters the handler only if this test
	// registered it.
	const bool registered = registerWaveFileHandler ();
	// The accessor converts through the sample kernels.
	const bool kernels = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	{
		std::u16string wide (path.begin (), path.end ());
		auto native = adoptPtr (new FNPath (wide.c_str (), FPath::kFile));
		auto file = adoptPtr (new AudioFile (native.get ()));
		ASSERT_TRUE (file->open ());
		auto player = adoptPtr (new KpxOpFreezePlayer (file.get ()));
		player->setSampleRate (48000);
		auto stage = adoptPtr (new FreezePlayerTwoSlices);
		TEternalToProjectTransformer::instance ().setStage (stage.get ());

		// No frame of the file holds -1, so a sample the player never wrote shows up.
		std::vector<float> out (2048, -1.f);
		float* channels[] = {out.data ()};
		EXPECT_EQ (player->readFrames (5000, 2048, 1, channels), 2048);
		// 1000.9996 ends the first slice at 1001: 901 frames from 100 on,
		// then the rest from 20000 on; never more than asked for.
		for (int32 i : {0, 450, 900})
			EXPECT_EQ (out[size_t (i)], float (100 + i + 1) / 1048576.f) << i;
		// Sample 1500 is frame 20599 and holds 20600 / 2^20. Integers this small over a power of
		// two are exact in a float, so comparing with EXPECT_EQ is sound.
		for (int32 i : {901, 1500, 2047})
			EXPECT_EQ (out[size_t (i)], float (20000 + (i - 901) + 1) / 1048576.f) << i;

		// A stream of another shape is not read: cleared, and a failure.
		std::vector<float> left (64, -1.f), right (64, -1.f);
		float* stereo[] = {left.data (), right.data ()};
		EXPECT_LT (player->readFrames (0, 64, 2, stereo), 0);
		EXPECT_EQ (left[10], 0.f);
		EXPECT_EQ (right[63], 0.f);

		// The singleton outlives this test and must not keep the local stage.
		TEternalToProjectTransformer::instance ().setStage (nullptr);
	}
	if (kernels)
		stopPrimitiveModules ();
	if (registered)
		unregisterWaveFileHandler ();
}

TEST (FreezePlayer, OlderProjectsNamesMakeAFreezePlayer)
{
	for (const char* name : {"KpxOpFreezePlayer", "AOpFreezePlayer", "AOpChannelFreezePlayer"})
	{
		const MetaClass* record = ClassFactory::instance ()->findByName (name);
		ASSERT_NE (record, nullptr) << name;
		FUnknown* made = record->createInstance ();
		ASSERT_NE (made, nullptr) << name;
		// The cast steps through KpxOpBus, so it relies on the registry handing out that base's
		// FUnknown.
		auto* bus = static_cast<KpxOpBus*> (made);
		EXPECT_TRUE (bus->isTypeOf ("KpxOpFreezePlayer")) << name;
		auto* player = static_cast<KpxOpFreezePlayer*> (bus);
		EXPECT_EQ (player->getStream (), nullptr);
		// With no stream the latency reads as the largest uint32, not as 0.
		EXPECT_EQ (player->getLatency (), 0xFFFFFFFFu);
		bus->release ();
	}
}
