#include "plugins/builtin/kpxctrlpanner.h"

#include "plugins/builtin/kpxctrlpannertestrig.h"
#include "plugins/builtin/kpxplugpanner.h"
#include "plugins/hosting/kpxctrleffect.h"
#include "plugins/hosting/plugininstance.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fcomponentregistry.h"
#include "core/classfactory.h"
#include "core/fstreamer.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/graph/kpxrealtimescope.h"
#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/channel/kpxmixrecord.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/operators/kpxknownzero.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "mixer/aslotfolder.h"
#include "mixer/ikpxchannelpanner.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxdirectmonitoring.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/kpxpreviewaudiochannel.h"
#include "mixer/testsupport/playingtracksrig.h"
#include "engine/testsupport/allocationtrap.h"
#include "engine/testsupport/bustestsupport.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestports.h"
#include "objects/archivestring.h"
#include "objects/cmuid.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fsimplearchive.h"
#include "storage/fmemorystream.h"
#include "ui/app/uapplication.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/menus/umenu.h"
#include "values/ustringvalue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

FUnknown* ctrlPannerTestSurround (FUnknown*, FComponentDescription*, int64)
{
	return wrapPluginObject (new Kpx::KpxPlugPanner);
}

struct CtrlPannerApp : UApplication
{
	CtrlPannerApp () : UApplication (1, "Panner Device") {}
};

/** The built-in panner registered (when the start-up hooks did not run),
 * the audio primitives, a headless interface, optional stand-in surround
 * panners and feature values; all taken out again. */
struct CtrlPannerTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller {1};
	PannerTest::BuiltInClasses classes;
	bool madePrimitives = false;
	std::vector<FUID> standIns;
	IPtr<CtrlPannerApp> application;

	void SetUp () override
	{
		madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	}
	void TearDown () override
	{
		FComponentRegistry* registry = FComponentRegistry::instance ();
		for (const FUID& id : standIns)
			registry->removeById (id.toTUID ());
		KpxCtrlPanner::resetDefaultStereoModeValue ();
		if (madePrimitives)
			stopPrimitiveModules ();
	}
	/** A panner of ours registered under an outside panner's class ID. */
	void installStandIn (const FUID& id)
	{
		FComponentRegistry::instance ()->registerClass ("Audio Module Class", "Stand-in Surround", 0x7FFFFFFF,
		                                                ctrlPannerTestSurround, id.toTUID ());
		if (FComponentDescription* description = FComponentRegistry::instance ()->findById (id.toTUID ()))
			description->subCategories = "Spatial|Surround";
		standIns.push_back (id);
	}
	void features (std::initializer_list<UFeature> table)
	{
		application = IPtr<CtrlPannerApp>::adopt (new CtrlPannerApp);
		application->setFeatures (table.begin (), (int32)table.size ());
	}
	static IPtr<KpxCtrlPanner> make (bool main = true)
	{
		return IPtr<KpxCtrlPanner>::adopt (new KpxCtrlPanner (main, false));
	}
	static void arrange (KpxCtrlPanner& panner, int32 n, int32 m)
	{
		ASSERT_TRUE (panner.setArrangements (PannerTest::shapeOf (n), PannerTest::shapeOf (m)));
	}
	static float normalized (KpxCtrlPanner& panner, const char8* path)
	{
		UValue* value = panner.getValueByPath (path);
		return value ? value->getNormalized () : -1.f;
	}
};

/** One block through the device: inputs of constant values, outputs preset. */
struct CtrlPannerBlock
{
	static constexpr int32 kFrames = 64;
	std::vector<std::vector<float>> in, out;
	std::vector<float*> inTable, outTable;
	CtrlPannerBlock (std::vector<float> inputs, int32 outputs)
	{
		for (float v : inputs)
			in.emplace_back ((size_t)kFrames, v);
		out.assign ((size_t)outputs, std::vector<float> ((size_t)kFrames, 9.f));
		for (auto& c : in)
			inTable.push_back (c.data ());
		for (auto& c : out)
			outTable.push_back (c.data ());
	}
	void run (KpxCtrlPanner& panner)
	{
		panner.processBuffers (kFrames, inTable.data (), (int32)in.size (), outTable.data (), (int32)out.size (),
		                       false);
	}
};

/** The older binary form: version, sized block (mode, two pan values,
 * surround flag with class text and nested block, bypass). */
std::vector<char> ctrlPannerLegacy (int32 version, int32 mode, float pan, float pan2, const char8* classText,
                                    const std::vector<char>& state, int32 bypass, int32 nestedSizeOverride = -1)
{
	FMemoryStream body;
	body.writeInt32 (mode);
	body.writeFloat (pan);
	body.writeFloat (pan2);
	body.writeInt16 (classText ? 1 : 0);
	if (classText)
	{
		writeStringToStream (String (classText), body);
		body.writeInt32 (nestedSizeOverride >= 0 ? nestedSizeOverride : (int32)state.size ());
		body.writeRaw (state.data (), (int64)state.size ());
	}
	if (version > 1)
		body.writeInt32 (bypass);
	FMemoryStream all;
	all.writeInt32 (version);
	all.writeInt32 ((int32)body.getSize ());
	all.writeRaw (body.getData (), body.getSize ());
	return std::vector<char> ((const char*)all.getData (), (const char*)all.getData () + all.getSize ());
}

bool ctrlPannerLoad (KpxCtrlPanner& panner, const std::vector<char>& bytes)
{
	FMemoryStream stream;
	stream.writeRaw (bytes.data (), (int64)bytes.size ());
	stream.rewind ();
	FSimpleArchive archive (&stream, false);
	return panner.load (archive);
}

/** A block through the device, so the processor takes the edits. */
void processOneBlock (KpxCtrlPanner& panner, int32 n, int32 m)
{
	ASSERT_TRUE (panner.prepare (CtrlPannerBlock::kFrames, 48000.0));
	CtrlPannerBlock block (std::vector<float> ((size_t)n, 0.5f), m);
	block.run (panner);
}

/** A pan law at a pan position and the gains of the two sides. */
struct CtrlPannerLawCase
{
	int32 law;
	float pan, left, right;
};

/** Each case through the running chain: the law and the device's pan set,
 * then a block whose stereo speakers are the input times the case's gains
 * (times scale), the audio thread allocating nothing. */
void ctrlPannerExpectLaws (EngineTest::DrivenRoot& rig, PannerTest::ChannelRig& graph, KpxCtrlPanner& panner,
                           std::initializer_list<CtrlPannerLawCase> cases, float scale)
{
	ASSERT_TRUE (EngineTest::hasAllocationTrap ());
	for (const CtrlPannerLawCase& c : cases)
	{
		SCOPED_TRACE (testing::Message () << "law " << c.law << " pan " << c.pan);
		graph.owner->setPanLawMode (c.law);
		panner.getValueByPath ("panX")->setNormalizedAndNotify (c.pan, true);
		EngineTest::resetTrappedAllocations ();
		rig.step (5); // the edits through the relay, the ramp within one block
		graph.stepCleared ();
		EXPECT_EQ (EngineTest::countTrappedAllocations (), 0);
		EXPECT_TRUE (graph.lastBlockIs ({scale * c.left, scale * c.right}));
	}
}


/** A channel with one send and one output slot, unrouted, on a driven root
 * of one input and one output pin. */
struct CtrlPannerTapRig
{
	static EngineTest::DrivenRootSetup setupOf ()
	{
		EngineTest::DrivenRootSetup setup;
		setup.inputPins = 1;
		setup.outputPins = 1;
		return setup;
	}
	static KPXChannelConfig configOf ()
	{
		KPXChannelConfig config = KPXChannelConfig::forKind (KPXChannel::kAudioChannel);
		config.outputCount = 1;
		return config;
	}
	EngineTest::DrivenRoot rig {setupOf ()};
	PannerTest::ChannelRig graph {rig, 0, configOf ()};
};

} // namespace

TEST_F (CtrlPannerTest, TypesAndClassesFromTheArrangements)
{
	struct Case
	{
		int32 n, m;
		bool main;
		int32 type;
		bool panXEnabled;
		const char8* feature; ///< a feature that holds for the layout, or null
	};
	const Case cases[] = {
	    {1, 2, true, KpxCtrlPanner::kMonoToStereo, true, "pannerInputMono"},
	    {1, 1, true, KpxCtrlPanner::kMonoToMono, false, "hasDirect"},
	    {2, 2, true, KpxCtrlPanner::kStereoBalance, true, "stereoPan"},
	    {2, 2, false, KpxCtrlPanner::kStereoBalance, true, "stdPan"},
	    {2, 1, true, KpxCtrlPanner::kStereoToMono, true, "pannerOutputMono"},
	    {6, 1, true, KpxCtrlPanner::kMultiToMono, false, "hasRouter"},
	    {6, 2, true, KpxCtrlPanner::kPassThrough, false, "pannerInputMulti"},
	    {6, 6, true, KpxCtrlPanner::kPassThrough, false, "hasDirect"},
	    {0, 2, true, KpxCtrlPanner::kNothing, true, nullptr},
	    {2, 0, true, KpxCtrlPanner::kNothing, true, nullptr},
	    // a send is no main panner: surround layouts pass through
	    {2, 6, false, KpxCtrlPanner::kPassThrough, false, "pannerOutputMulti"},
	    // no surround panner installed: current, previous, then pass-through
	    {1, 6, true, KpxCtrlPanner::kPassThrough, false, "hasRouter"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.n << " to " << c.m << (c.main ? " main" : " send"));
		auto panner = make (c.main);
		arrange (*panner, c.n, c.m);
		EXPECT_EQ (panner->getPannerType (), c.type);
		FUID loaded;
		ASSERT_TRUE (panner->getClassId (loaded));
		EXPECT_EQ (loaded, Kpx::kPannerProcessorClassId);
		EXPECT_EQ (panner->getValueByPath ("panX")->isEnabled (), c.panXEnabled);
		if (c.feature)
		{
			EXPECT_TRUE (panner->queryFeature (c.feature) || std::string (c.feature) == "hasRouter") << c.feature;
			EXPECT_EQ (panner->queryFeature ("hasRouter"), c.n > 2 && c.n != c.m);
		}
		bool hasPanner = c.type != 3 && c.type != 6 && c.type != 7 && c.type != 9;
		EXPECT_EQ (panner->queryFeature ("hasPanner"), hasPanner);
		EXPECT_EQ (panner->matchesParameterKey ("surround"), c.type == KpxCtrlPanner::kSurround);
		EXPECT_TRUE (panner->matchesParameterKey ("pan"));
	}
}

TEST_F (CtrlPannerTest, SurroundClassesFallBackInOrder)
{
	// With the new generation allowed the current class is tried first.
	features ({{"ALLOW_NEW_KPX3_SURROUNDPANNER", 1}});
	struct Case
	{
		bool current, previous;
		int32 type;
		FUID loaded;
	};
	const Case cases[] = {
	    {true, true, KpxCtrlPanner::kSurround, Kpx::kSurroundPannerClassId},
	    {false, true, KpxCtrlPanner::kSurround, Kpx::kPreviousSurroundPannerClassId},
	    {false, false, KpxCtrlPanner::kPassThrough, Kpx::kPannerProcessorClassId},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.current << c.previous);
		if (c.current)
			installStandIn (Kpx::kSurroundPannerClassId);
		if (c.previous)
			installStandIn (Kpx::kPreviousSurroundPannerClassId);
		auto panner = make ();
		EXPECT_EQ (panner->getSurroundClass (), Kpx::kSurroundPannerClassId);
		arrange (*panner, 2, 6);
		EXPECT_EQ (panner->getPannerType (), c.type);
		FUID loaded;
		panner->getClassId (loaded);
		EXPECT_EQ (loaded, c.loaded);
		EXPECT_EQ (panner->queryFeature ("surroundPan"), c.type == KpxCtrlPanner::kSurround);
		// the surround type disables panX only while the built-in panner stands in
		EXPECT_TRUE (panner->getValueByPath ("panX")->isEnabled () || c.type != KpxCtrlPanner::kSurround);
		panner = nullptr;
		for (const FUID& id : standIns)
			FComponentRegistry::instance ()->removeById (id.toTUID ());
		standIns.clear ();
	}
}

TEST_F (CtrlPannerTest, StereoModesRememberedPreferredAndSwitched)
{
	// A stored "PannerType" of 1 reopens as the combined panner.
	{
		auto source = make ();
		arrange (*source, 2, 2);
		source->getValueByPath ("stereoPanType")->setNormalizedAndNotify (0.5f, true);
		EXPECT_EQ (source->getPannerType (), KpxCtrlPanner::kStereoCombined);
		processOneBlock (*source, 2, 2);
		FAttributes stored;
		ASSERT_TRUE (source->storeAttributes (stored));
		auto reopened = make ();
		ASSERT_TRUE (reopened->loadAttributes (stored));
		EXPECT_EQ (reopened->getRememberedStereoMode (), 1);
		arrange (*reopened, 2, 2);
		EXPECT_EQ (reopened->getPannerType (), KpxCtrlPanner::kStereoCombined);
		EXPECT_EQ (reopened->getRememberedStereoMode (), -1);
		EXPECT_FLOAT_EQ (normalized (*reopened, "stereoPanType"), 0.5f);
	}
	// A new stereo channel takes the preference: dual, panned wide apart.
	features ({});
	KpxCtrlPanner::resetDefaultStereoModeValue ();
	{
		auto panner = make ();
		// without a preference manager the preference is not made: balance
		EXPECT_EQ (KpxCtrlPanner::getDefaultStereoModeValue (), nullptr);
		arrange (*panner, 2, 2);
		EXPECT_EQ (panner->getPannerType (), KpxCtrlPanner::kStereoBalance);

		// Balance to dual: panX 0 and panX2 1; back to balance: panX 0.5.
		panner->getValueByPath ("stereoPanType")->setNormalizedAndNotify (0.0f, true);
		EXPECT_EQ (panner->getPannerType (), KpxCtrlPanner::kStereoDual);
		EXPECT_FLOAT_EQ (normalized (*panner, "panX"), 0.0f);
		EXPECT_FLOAT_EQ (normalized (*panner, "panX2"), 1.0f);
		EXPECT_EQ (panner->getValueByPath ("panRemote2"), panner->getValueByPath ("panRemote2"));
		panner->getValueByPath ("stereoPanType")->setNormalizedAndNotify (1.0f, true);
		EXPECT_EQ (panner->getPannerType (), KpxCtrlPanner::kStereoBalance);
		EXPECT_FLOAT_EQ (normalized (*panner, "panX"), 0.5f);
	}
	// A send is forced back to balance.
	{
		auto send = make (false);
		arrange (*send, 2, 2);
		send->getValueByPath ("stereoPanType")->setNormalizedAndNotify (0.0f, true);
		EXPECT_EQ (send->getPannerType (), KpxCtrlPanner::kStereoBalance);
		EXPECT_FLOAT_EQ (normalized (*send, "stereoPanType"), 1.0f);
	}
}

TEST_F (CtrlPannerTest, StereoModeMenuAndValuePaths)
{
	for (float onlyBalance : {0.f, 1.f})
	{
		SCOPED_TRACE (onlyBalance);
		features ({{"ONLY_STEREO_BALANCE", onlyBalance}});
		auto panner = make ();
		arrange (*panner, 2, 2);
		auto& mode = panner->getStereoModeValue ();
		mode.beforePopup ();
		UMenu* menu = mode.getOptionMenu ();
		ASSERT_EQ (menu->countItems (), onlyBalance ? 1 : 3);
		EXPECT_EQ (String (menu->getItem (menu->countItems () - 1)->getTitle ()), String ("Stereo Balance Panner"));
		EXPECT_EQ (menu->getItem (menu->countItems () - 1)->getTag (), 2);
		if (!onlyBalance)
		{
			EXPECT_EQ (String (menu->getItem (0)->getTitle ()), String ("Stereo Dual Panner"));
		}
	}
	auto panner = make ();
	arrange (*panner, 1, 2);
	// "lfeGain" is value 4212 unless the type is the downmix, then panZ2.
	EXPECT_EQ (panner->getValueByPath ("lfeGain"), panner->getPanProxy (KpxCtrlPanner::kLfeTag));
	panner->getPannerTypeValue ().setValue (KpxCtrlPanner::kDownmix);
	EXPECT_EQ (panner->getValueByPath ("lfeGain"), panner->getPanProxy (KpxCtrlPanner::kPanZ2Tag));
	// the downmix type hands the plug-in's value for 4212, not the proxy
	EXPECT_NE (panner->getParameterValue (KpxCtrlPanner::kLfeTag), panner->getPanProxy (KpxCtrlPanner::kLfeTag));
	panner->getPannerTypeValue ().setValue (KpxCtrlPanner::kMonoToStereo);
	// Proxies are stable and forward to the hosted parameters.
	UValue* panX = panner->getParameterValue (KpxCtrlPanner::kPanXTag);
	EXPECT_EQ (panX, panner->getValueByPath ("panX"));
	EXPECT_EQ (panner->getParameterValue (KpxCtrlPanner::kStereoModeTag), &panner->getStereoModeValue ());
	panX->setNormalizedAndNotify (0.25f, true);
	EXPECT_FLOAT_EQ (panner->findParameterValue (KpxCtrlPanner::kPanXTag)->getNormalized (), 0.25f);
	EXPECT_STREQ (panner->getParameterControlKey (KpxCtrlPanner::kPanXTag), "pan");
	EXPECT_EQ (KpxCtrlPanner::resolveParameterTag (1026), KpxCtrlPanner::kPanXTag);
	EXPECT_EQ (KpxCtrlPanner::resolveParameterTag (4203), 4203);
	EXPECT_EQ (KpxCtrlPanner::resolveParameterTag (4204), -1);
	EXPECT_STREQ (panner->getPlugViewName (), "StandardPannerPluginView");
	EXPECT_NE (panner->getValueByPath ("outputSpeakerName"), nullptr);
	EXPECT_NE (panner->getValueByPath ("centerXPan"), nullptr);
	EXPECT_NE (panner->getValueByPath ("bypass"), nullptr); // the hosted processor's paths go on
}

TEST_F (CtrlPannerTest, SamplesFollowTheLawThroughTheDevice)
{
	struct Case
	{
		int32 n, m;
		float pan;
		int32 law;
		std::vector<float> in;
	};
	const Case cases[] = {
	    {1, 2, 0.5f, 1, {1.f}},
	    {1, 2, 0.25f, 0, {0.5f}},
	    {1, 2, 1.0f, 4, {1.f}},
	    {2, 2, 0.25f, 1, {0.5f, 0.5f}},
	    {2, 1, 0.5f, 0, {0.5f, 0.25f}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.n << " to " << c.m << " pan " << c.pan << " law " << c.law);
		auto panner = make ();
		arrange (*panner, c.n, c.m);
		ASSERT_TRUE (panner->prepare (CtrlPannerBlock::kFrames, 48000.0));
		panner->setModeValue (c.law);
		panner->getValueByPath ("panX")->setNormalizedAndNotify (c.pan, true);
		// one block takes the edits (and ramps), the next runs at the targets
		CtrlPannerBlock warm (c.in, c.m);
		warm.run (*panner);
		CtrlPannerBlock block (c.in, c.m);
		ASSERT_TRUE (EngineTest::hasAllocationTrap ());
		EngineTest::resetTrappedAllocations ();
		{
			KpxRealtimeScope realtime;
			block.run (*panner);
		}
		EXPECT_EQ (EngineTest::countTrappedAllocations (), 0);
		int32 type = panner->getPannerType ();
		Kpx::PanGains gains = Kpx::KpxPlugPanner::computePanGains (type, c.law, c.pan);
		if (c.n == 1)
		{
			EXPECT_NEAR (block.out[0][40], c.in[0] * gains.left, 1e-6f);
			EXPECT_NEAR (block.out[1][40], c.in[0] * gains.right, 1e-6f);
		}
		else if (c.m == 2)
		{
			EXPECT_NEAR (block.out[0][40], c.in[0] * gains.left, 1e-6f);
			EXPECT_NEAR (block.out[1][40], c.in[1] * gains.right, 1e-6f);
		}
		else
		{
			EXPECT_NEAR (block.out[0][40], c.in[0] * gains.left + c.in[1] * gains.right, 1e-6f);
		}
	}
}

TEST_F (CtrlPannerTest, StoredAttributesRoundTripAndSettingsForTheLayout)
{
	auto source = make ();
	arrange (*source, 1, 2);
	source->getValueByPath ("panX")->setNormalizedAndNotify (0.75f, true);
	source->getFollowValue ().setValueAndNotify (1);
	processOneBlock (*source, 1, 2); // the processor takes the edit into its state
	FAttributes stored;
	ASSERT_TRUE (source->storeAttributes (stored));
	// the previous-generation class is current: only the older key
	EXPECT_FALSE (stored.hasAttribute ("Default SurroundPan UID V2"));
	EXPECT_TRUE (stored.hasAttribute ("Default SurroundPan UID"));
	EXPECT_TRUE (stored.hasAttribute ("Default DownmixPan UID"));
	EXPECT_TRUE (stored.hasAttribute ("Plugin UID"));

	auto reopened = make ();
	ASSERT_TRUE (reopened->loadAttributes (stored));
	arrange (*reopened, 1, 2);
	EXPECT_EQ (reopened->getPannerType (), KpxCtrlPanner::kMonoToStereo);
	EXPECT_FLOAT_EQ (normalized (*reopened, "panX"), 0.75f);
	EXPECT_EQ (reopened->getFollowValue ().getValue (), 1);
	EXPECT_EQ (KpxCtrlPanner::getFollowingPanner (), reopened.get ());
	// Turning follow on in another panner turns it off in the first.
	source->getFollowValue ().setValueAndNotify (1);
	EXPECT_EQ (KpxCtrlPanner::getFollowingPanner (), source.get ());
	EXPECT_EQ (reopened->getFollowValue ().getValue (), 0);
	// A selected channel's panner takes the following over and opens its editor.
	reopened->followSelectedChannel ();
	EXPECT_EQ (KpxCtrlPanner::getFollowingPanner (), reopened.get ());
	EXPECT_EQ (source->getFollowValue ().getValue (), 0);
	EXPECT_EQ (source->getEditValue ().getValue (), 0);
	EXPECT_EQ (reopened->getEditValue ().getValue (), 1);

	// "Default SurroundPan UID" alone names the current class.
	FAttributes older;
	older.setObject ("Default SurroundPan UID", new CmUID (Kpx::kPreviousSurroundPannerClassId), true);
	EXPECT_TRUE (reopened->readDefaultSurroundClass (older));
	EXPECT_EQ (reopened->getSurroundClass (), Kpx::kSurroundPannerClassId);
	FAttributes none;
	EXPECT_FALSE (reopened->readDefaultSurroundClass (none));

	// Settings taken over for another layout: only the built-in panner's.
	auto target = make ();
	arrange (*target, 1, 2);
	EXPECT_TRUE (target->restoreNodeAttributes (stored, 1));
	EXPECT_FLOAT_EQ (normalized (*target, "panX"), 0.75f);
	FAttributes foreign;
	foreign.setObject ("Plugin UID", new CmUID (Kpx::kSurroundPannerClassId), true);
	EXPECT_FALSE (target->restoreNodeAttributes (foreign, 1));
}

TEST_F (CtrlPannerTest, OlderBinaryFormReadsCappedAndRefused)
{
	struct Case
	{
		const char* name;
		int32 version;
		int32 nestedSize; ///< -1: the true size
		bool loads;
		float panX;
		int32 stateBytes; ///< kept for the next surround panner
		float bypass;
	};
	const std::vector<char> state = {1, 2, 3, 4, 5, 6};
	const Case cases[] = {
	    {"version 1", 1, -1, true, 0.25f, 6, 0.f},
	    {"version 2 with bypass", 2, -1, true, 0.25f, 6, 1.f},
	    {"nested size past its block", 2, 0x7FFFFFF0, true, 0.25f, 10, 0.f},
	    {"version above 1000", 1001, -1, false, 0.5f, 0, 0.f},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		auto panner = make ();
		arrange (*panner, 1, 2);
		ASSERT_FLOAT_EQ (normalized (*panner, "panX"), 0.5f);
		char classText[40] = "X3";
		for (int32 i = 0; i < 32; i++)
			classText[2 + i] = "0123456789ABCDEF"[(i * 7) & 15];
		auto bytes = ctrlPannerLegacy (c.version, 2, 0.25f * 32767.f, 32767.f, classText, state, 1, c.nestedSize);
		EXPECT_EQ (ctrlPannerLoad (*panner, bytes), c.loads);
		EXPECT_FLOAT_EQ (normalized (*panner, "panX"), c.panX);
		if (c.loads)
		{
			EXPECT_FLOAT_EQ (normalized (*panner, "panX2"), 1.0f);
			EXPECT_NE (panner->getSurroundClass (), Kpx::kPreviousSurroundPannerClassId);
			EXPECT_EQ (panner->getPannerFlags () & KpxCtrlPanner::kReinitPan, 0);
			EXPECT_FLOAT_EQ (panner->findParameterValue (KpxCtrlPanner::kBypassParamTag)->getNormalized (),
			                 c.bypass);
		}
	}
	// A cut file reads what it holds and does not crash.
	auto bytes = ctrlPannerLegacy (2, 1, 100.f, 200.f, "X3", {}, 0);
	for (size_t cut = 0; cut < bytes.size (); cut++)
	{
		auto panner = make ();
		ctrlPannerLoad (*panner, std::vector<char> (bytes.begin (), bytes.begin () + (long)cut));
	}
}

TEST_F (CtrlPannerTest, DirectMonitoringGainsAndTheGainMatrix)
{
	auto root = IPtr<KpxDirectMonitoringRoot>::adopt (new KpxDirectMonitoringRoot);
	struct Case
	{
		int32 n, m;
		int32 gains; ///< 0: no node
	};
	const Case cases[] = {{1, 2, 2}, {2, 2, 2}, {1, 1, 0}, {6, 2, 0}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.n << " to " << c.m);
		auto panner = make ();
		arrange (*panner, c.n, c.m);
		panner->createDirectMonitoring (root.get ());
		auto* node = static_cast<KpxDirectMonitoringPannerNode*> (panner->getDirectMonitoringNode ());
		if (!c.gains)
		{
			EXPECT_EQ (node, nullptr);
			continue;
		}
		ASSERT_NE (node, nullptr);
		EXPECT_TRUE (root->hasNode (node));
		EXPECT_EQ (node->getParameterCount (), c.gains);
		panner->getValueByPath ("panX")->setNormalizedAndNotify (0.25f, true);
		int32 law = (int32)(normalized (*panner, "panLaw") * 4 + 0.5f);
		Kpx::PanGains expected = Kpx::KpxPlugPanner::computePanGains (panner->getPannerType (), law, 0.25f);
		EXPECT_FLOAT_EQ (node->getParameter (0), expected.left);
		EXPECT_FLOAT_EQ (node->getParameter (1), expected.right);
		// bypassed, the centre
		panner->findParameterValue (KpxCtrlPanner::kBypassParamTag)->setNormalizedAndNotify (1.0f, true);
		Kpx::PanGains centre = Kpx::KpxPlugPanner::computePanGains (panner->getPannerType (), law, 0.5f);
		EXPECT_FLOAT_EQ (node->getParameter (0), centre.left);
		panner->refreshDirectMonitoring ();
		EXPECT_EQ (node->countRefreshes (), 1);
		panner->removeDirectMonitoring ();
		EXPECT_EQ (root->countNodes (), 0);
	}
	// A reported matrix is kept, resized with the count.
	auto panner = make ();
	const float matrix[6] = {1, 0, 0.5f, 0.5f, 0, 1};
	EXPECT_EQ (panner->setGainMatrix (matrix, 6), kResultOk);
	ASSERT_EQ (panner->getGainBuffer ().size (), 6u);
	EXPECT_EQ (panner->getGainBuffer ()[2], 0.5f);
	EXPECT_EQ (panner->setGainMatrix (matrix, 2), kResultOk);
	EXPECT_EQ (panner->getGainBuffer ().size (), 2u);
	EXPECT_EQ (panner->setGainMatrix (nullptr, 4), kInvalidArgument);
	// the interface is found on the device and through its component handler
	Kpx::IGainMatrixHandler* face = nullptr;
	ASSERT_EQ (panner->queryInterface (Kpx::IGainMatrixHandler::iid.toTUID (), (void**)&face), kResultOk);
	face->release ();
}

TEST_F (CtrlPannerTest, CheckArrangementAsksForAReloadWhenTheLayoutMoved)
{
	auto panner = make ();
	arrange (*panner, 1, 2);
	EXPECT_FALSE (panner->checkArrangement ());
	// the operator's layout moves to mono: the type no longer fits
	panner->getProcessOperator ()->applyArrangements (PannerTest::shapeOf (1), PannerTest::shapeOf (1));
	EXPECT_TRUE (panner->checkArrangement ());
	EXPECT_NE (panner->getPannerFlags () & KpxCtrlPanner::kReinitPan, 0);
	// a main panner chooses another class: type 3 and a reload asked for
	installStandIn (Kpx::kPreviousSurroundPannerClassId);
	panner->selectPlugin (Kpx::kPreviousSurroundPannerClassId);
	EXPECT_EQ (panner->getPannerType (), KpxCtrlPanner::kNothing);
	EXPECT_EQ (panner->getSurroundClass (), Kpx::kPreviousSurroundPannerClassId);
	auto send = make (false);
	send->selectPlugin (Kpx::kSurroundPannerClassId);
	EXPECT_NE (send->getSurroundClass (), Kpx::kSurroundPannerClassId);
}

TEST_F (CtrlPannerTest, ResetCentresAndCreatedByName)
{
	auto panner = make ();
	arrange (*panner, 2, 2);
	panner->getValueByPath ("stereoPanType")->setNormalizedAndNotify (0.0f, true);
	panner->getValueByPath ("panX")->setNormalizedAndNotify (0.3f, true);
	panner->resetSettings ();
	// the dual type goes back to the pair wide apart
	EXPECT_FLOAT_EQ (normalized (*panner, "panX"), 0.0f);
	EXPECT_FLOAT_EQ (normalized (*panner, "panX2"), 1.0f);
	String title;
	panner->buildTitle (title);
	EXPECT_EQ (title, String ("Stereo Dual Panner"));

	FObject* made = ClassFactory::instance ()->createObject ("KpxCtrlPanner");
	ASSERT_NE (made, nullptr);
	auto* device = FCast<KpxCtrlPanner> (made);
	ASSERT_NE (device, nullptr);
	EXPECT_NE (device->getPannerFlags () & KpxCtrlPanner::kMainPanner, 0);
	EXPECT_EQ (device->getPannerType (), KpxCtrlPanner::kNothing);
	EXPECT_EQ (device->getDisplayName (), String ("Panner"));
	EXPECT_TRUE (device->isTypeOf ("KpxCtrlInternalEffect", true));
	made->release ();
}

TEST_F (CtrlPannerTest, PannerMenuEnablesByTheLayout)
{
	// With equal channel counts other than two ("hasDirect") only the
	// built-in and the current surround panner stay enabled; otherwise the
	// built-in panner is disabled.
	installStandIn (Kpx::kPreviousSurroundPannerClassId);
	struct Case
	{
		int32 n, m;
		bool builtInEnabled, standInEnabled;
	};
	for (Case c : {Case {1, 1, true, false}, Case {1, 2, false, true}})
	{
		SCOPED_TRACE (testing::Message () << c.n << " to " << c.m);
		auto panner = make ();
		arrange (*panner, c.n, c.m);
		auto& menu = panner->getEffectTypeValue ();
		menu.buildMenu ();
		int32 seen = 0;
		for (int32 i = 0;; i++)
		{
			UMenuItem* leaf = KpxEffectTypeValue::findLeaf (menu.getMenu (), i);
			if (!leaf)
				break;
			FUID id;
			if (!KpxEffectTypeValue::getClassOf (leaf->getTag (), id))
				continue;
			if (id == Kpx::kPannerProcessorClassId)
			{
				seen++;
				EXPECT_EQ (leaf->isEnabled (), c.builtInEnabled);
			}
			else if (id == Kpx::kPreviousSurroundPannerClassId)
			{
				seen++;
				EXPECT_EQ (leaf->isEnabled (), c.standInEnabled);
			}
		}
		EXPECT_EQ (seen, 2);
	}
}

TEST_F (CtrlPannerTest, DownmixPannerOrPassThroughWhenItIsAbsent)
{
	for (bool present : {false, true})
	{
		SCOPED_TRACE (present);
		if (present)
			installStandIn (Kpx::kDownmixPannerClassId);
		auto panner = make ();
		arrange (*panner, 6, 2);
		EXPECT_EQ (panner->loadDownmixPanner (), present);
		FUID loaded;
		panner->getClassId (loaded);
		EXPECT_EQ (loaded, present ? Kpx::kDownmixPannerClassId : Kpx::kPannerProcessorClassId);
		EXPECT_EQ (panner->getPannerType (), present ? KpxCtrlPanner::kDownmix : KpxCtrlPanner::kPassThrough);
		EXPECT_EQ (panner->queryFeature ("mixConverterPan"), present);
		// the downmix type's "lfeGain" is panZ2
		EXPECT_EQ (panner->getValueByPath ("lfeGain") == panner->getPanProxy (KpxCtrlPanner::kPanZ2Tag), present);
	}
}

TEST_F (CtrlPannerTest, EveryChannelPansThroughItsDeviceInTheRunningChain)
{
	EngineTest::DrivenRootSetup setup;
	setup.inputPins = 1;
	setup.outputPins = 1;
	EngineTest::DrivenRoot rig (setup);
	PannerTest::ChannelRig graph (rig, 2);
	KpxCtrlPanner* panner = graph.panner ();
	ASSERT_NE (panner, nullptr);
	EXPECT_EQ (graph.channel->getMainOutputOperator (), panner->getProcessOperator ());
	EXPECT_EQ (panner->getPannerType (), KpxCtrlPanner::kMonoToStereo);
	// The same bus again changes nothing in the chain.
	graph.route (2);
	EXPECT_EQ (graph.panner (), panner);

	// The laws' closed forms: -6 dB linear, -3 dB and -4.5 dB the compromise
	// lines through their centre gains (1/2 to the power 1/2 and 3/4), 0 dB
	// the balance rule, equal power the quarter circle.
	const float root2 = std::sqrt (0.5f), fourPointFive = std::pow (0.5f, 0.75f);
	ctrlPannerExpectLaws (rig, graph, *panner,
	                      {
	                          {0, 0.5f, 0.5f, 0.5f},
	                          {1, 0.5f, root2, root2},
	                          {2, 0.5f, 1.f, 1.f},
	                          {3, 0.5f, fourPointFive, fourPointFive},
	                          {4, 0.5f, root2, root2},
	                          {0, 0.25f, 0.75f, 0.25f},
	                          {1, 0.25f, 1.f - (2.f - 2.f * root2) * 0.25f, 2.f * root2 * 0.25f},
	                          {2, 0.75f, 0.5f, 1.f},
	                          {4, 1.0f, 0.f, 1.f},
	                          {3, 0.0f, 1.f, 0.f},
	                      },
	                      1.f);

	// A pan move ramps: under the linear law the sides always sum to the
	// input, and on the way from left to right some samples lie in between,
	// at most one block of them.
	panner->getValueByPath ("panX")->setNormalizedAndNotify (0.f, true);
	graph.owner->setPanLawMode (0);
	rig.step (5);
	panner->getValueByPath ("panX")->setNormalizedAndNotify (1.f, true);
	int32 between = 0;
	for (int32 b = 0; b < 3; b++)
	{
		graph.stepCleared ();
		const int64 position = rig.lastBlock ();
		for (int32 i = 0; i < rig.driver.getBlockSize (); i++)
		{
			const float in = TestDeviceDriver::counterSample (0, position + i);
			const float left = graph.speaker (0)[size_t (i)], right = graph.speaker (1)[size_t (i)];
			const float tolerance = 1e-6f * std::max (1.f, std::abs (in));
			ASSERT_NEAR (left + right, in, tolerance) << b << " " << i;
			ASSERT_LE (std::abs (right), std::abs (in) + tolerance) << b << " " << i;
			if (std::abs (left) > 0.01f * std::abs (in) && std::abs (right) > 0.01f * std::abs (in))
				between++;
		}
	}
	EXPECT_GT (between, 0);
	EXPECT_LE (between, rig.driver.getBlockSize ());
}

TEST_F (CtrlPannerTest, TheChannelPlacesItsPannerOnlyForTwoOrMoreSpeakers)
{
	EngineTest::DrivenRootSetup setup;
	setup.inputPins = 1;
	setup.outputPins = 1;
	struct Case
	{
		int32 outputs;
		bool placed;
		int32 type;
	} cases[] = {
	    {1, false, -1},
	    {2, true, KpxCtrlPanner::kMonoToStereo},
	    // no surround panner installed: the built-in panner passes through
	    {6, true, KpxCtrlPanner::kPassThrough},
	};
	const float root2 = std::sqrt (0.5f);
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.outputs);
		EngineTest::DrivenRoot rig (setup);
		PannerTest::ChannelRig graph (rig, c.outputs);
		EXPECT_EQ (graph.channel->getMainOutputOperator () != nullptr, c.placed);
		if (c.placed)
		{
			ASSERT_NE (graph.panner (), nullptr);
			EXPECT_EQ (graph.channel->getMainOutputOperator (), graph.panner ()->getProcessOperator ());
			EXPECT_EQ (graph.panner ()->getPannerType (), c.type);
		}
		// Onto a stereo bus from there: mono to stereo at the centre under
		// the default law, whatever the panner was before.
		graph.route (2);
		ASSERT_NE (graph.panner (), nullptr);
		EXPECT_EQ (graph.panner ()->getPannerType (), KpxCtrlPanner::kMonoToStereo);
		EXPECT_EQ (graph.channel->getMainOutputOperator (), graph.panner ()->getProcessOperator ());
		rig.step (5);
		graph.stepCleared ();
		EXPECT_TRUE (graph.lastBlockIs ({root2, root2}));
		// Without an output the panner leaves the chain; the device stays for the next.
		graph.route (0);
		EXPECT_EQ (graph.channel->getMainOutputOperator (), nullptr);
		EXPECT_NE (graph.panner (), nullptr);
	}
}

TEST_F (CtrlPannerTest, TheChannelKeepsItsPanThroughASavedFile)
{
	EngineTest::DrivenRootSetup setup;
	setup.inputPins = 1;
	setup.outputPins = 1;
	EngineTest::DrivenRoot rig (setup);
	const float root2 = std::sqrt (0.5f);
	const std::vector<float> quarter {1.f - (2.f - 2.f * root2) * 0.25f, 2.f * root2 * 0.25f}; // law 1, pan 0.25
	auto saveAndReopen = [] (KPXChannel& channel) {
		FAttributes stored;
		EXPECT_TRUE (channel.storeAttributes (stored));
		FMemoryStream file;
		{
			FSimpleArchive writer (&file, true);
			EXPECT_TRUE (stored.store (writer));
		}
		file.rewind ();
		auto reopened = adoptPtr (new FAttributes);
		FSimpleArchive reader (&file, false);
		EXPECT_TRUE (reopened->load (reader));
		return reopened;
	};

	IPtr<FAttributes> saved;
	{
		PannerTest::ChannelRig graph (rig, 2);
		graph.panner ()->getValueByPath ("panX")->setNormalizedAndNotify (0.25f, true);
		rig.step (5);
		graph.stepCleared ();
		ASSERT_TRUE (graph.lastBlockIs (quarter));
		saved = saveAndReopen (*graph.owner);
		ASSERT_NE (saved->getSubAttributes (KPXChannel::kPannerSettingsKey), nullptr);
	}

	// Read before the channel is routed: no device yet, the settings wait for
	// it, survive a save of the unrouted channel and pan once it is routed.
	EngineTest::DrivenRoot second (setup);
	PannerTest::ChannelRig graph (second, 0);
	ASSERT_EQ (graph.panner (), nullptr);
	ASSERT_TRUE (graph.owner->loadAttributes (*saved));
	saved = saveAndReopen (*graph.owner);
	ASSERT_NE (saved->getSubAttributes (KPXChannel::kPannerSettingsKey), nullptr);
	graph.route (2);
	ASSERT_NE (graph.panner (), nullptr);
	EXPECT_FLOAT_EQ (graph.panner ()->getValueByPath ("panX")->getNormalized (), 0.25f);
	second.step (5);
	graph.stepCleared ();
	EXPECT_TRUE (graph.lastBlockIs (quarter));

	// Read into a channel whose panner runs: taken at once, shaped again.
	graph.panner ()->getValueByPath ("panX")->setNormalizedAndNotify (0.9f, true);
	second.step (5);
	second.edit ();
	ASSERT_TRUE (graph.owner->loadAttributes (*saved));
	second.commit ();
	EXPECT_FLOAT_EQ (graph.panner ()->getValueByPath ("panX")->getNormalized (), 0.25f);
	EXPECT_EQ (graph.channel->getMainOutputOperator (), graph.panner ()->getProcessOperator ());
	second.step (5);
	graph.stepCleared ();
	EXPECT_TRUE (graph.lastBlockIs (quarter));
}

TEST_F (CtrlPannerTest, SendsAndOutputSlotsPanOnceThroughPannersOfTheirOwn)
{
	CtrlPannerTapRig taps;
	EngineTest::DrivenRoot& rig = taps.rig;
	PannerTest::ChannelRig& graph = taps.graph;
	ASlot* send = graph.owner->getSendFolder ()->getSlot (0);
	ASSERT_NE (send, nullptr);
	send->setOn (true);
	send->changed (ASlotChange::kSwitchedOn);
	send->setLevel (0.5f);
	send->changed (ASlotChange::kLevel);
	constexpr int32 kSend = KpxProcessChannel::kSendPanner;

	// A mono bus: the send takes no panner and plays at its level.
	graph.routeTap (1);
	EXPECT_EQ (graph.owner->getTapPannerDevice (kSend, 0), nullptr);
	EXPECT_EQ (graph.channel->getTapPanner (kSend, 0), nullptr);
	rig.step (5);
	graph.stepCleared ();
	EXPECT_TRUE (graph.lastBlockIs ({0.5f}));

	// A stereo bus: a panner device of the send's own in its patcher, mono
	// to stereo, in place of the centre gain (which would pan a second time).
	graph.routeTap (2);
	auto* panner = FCast<KpxCtrlPanner> (graph.owner->getTapPannerDevice (kSend, 0));
	ASSERT_NE (panner, nullptr);
	EXPECT_EQ (graph.channel->getTapPanner (kSend, 0), panner->getProcessOperator ());
	EXPECT_EQ (panner->getPannerType (), KpxCtrlPanner::kMonoToStereo);
	EXPECT_EQ (graph.owner->getPannerDevice (), nullptr); // the main output feeds nothing
	EXPECT_FLOAT_EQ (graph.channel->getSendPanGain (0), 1.f);
	const float root2 = std::sqrt (0.5f), fourPointFive = std::pow (0.5f, 0.75f);
	ctrlPannerExpectLaws (rig, graph, *panner,
	                      {
	                          {1, 0.5f, root2, root2},
	                          {0, 0.5f, 0.5f, 0.5f},
	                          {2, 0.5f, 1.f, 1.f},
	                          {3, 0.5f, fourPointFive, fourPointFive},
	                          {4, 0.5f, root2, root2},
	                          {0, 0.25f, 0.75f, 0.25f},
	                          {1, 0.75f, 1.4142135f * 0.25f, 0.58578646f * 0.75f + 0.41421354f},
	                          {4, 0.f, 1.f, 0.f},
	                          {2, 0.25f, 1.f, 0.5f},
	                      },
	                      0.5f); // the send's level

	// Back to the mono bus the panner leaves and the send plays unpanned;
	// on the stereo bus again the same device pans as it was left.
	graph.routeTap (1);
	EXPECT_EQ (graph.channel->getTapPanner (kSend, 0), nullptr);
	rig.step (5);
	graph.stepCleared ();
	EXPECT_TRUE (graph.lastBlockIs ({0.5f}));
	graph.routeTap (2);
	EXPECT_EQ (graph.owner->getTapPannerDevice (kSend, 0), panner);
	EXPECT_EQ (graph.channel->getTapPanner (kSend, 0), panner->getProcessOperator ());
	rig.step (5);
	graph.stepCleared ();
	EXPECT_TRUE (graph.lastBlockIs ({0.5f, 0.25f})); // law 2 at a quarter: full left, half right
	graph.routeTap (0);
	EXPECT_EQ (graph.channel->getTapPanner (kSend, 0), nullptr);

	// The output slot's tap pans the same way with a device of its own.
	constexpr int32 kOutput = KpxProcessChannel::kOutputSlotPanner;
	graph.channel->setOutputEnabled (0, true);
	graph.channel->setOutputLevel (0, 1.f);
	graph.routeTap (2, true);
	auto* outputPanner = FCast<KpxCtrlPanner> (graph.owner->getTapPannerDevice (kOutput, 0));
	ASSERT_NE (outputPanner, nullptr);
	EXPECT_NE (outputPanner, panner);
	EXPECT_EQ (graph.channel->getTapPanner (kOutput, 0), outputPanner->getProcessOperator ());
	graph.owner->setPanLawMode (0);
	outputPanner->getValueByPath ("panX")->setNormalizedAndNotify (0.75f, true);
	EngineTest::resetTrappedAllocations ();
	rig.step (5);
	graph.stepCleared ();
	EXPECT_EQ (EngineTest::countTrappedAllocations (), 0);
	EXPECT_TRUE (graph.lastBlockIs ({0.25f, 0.75f}));
	graph.routeTap (1, true);
	EXPECT_EQ (graph.channel->getTapPanner (kOutput, 0), nullptr);
	rig.step (5);
	graph.stepCleared ();
	EXPECT_TRUE (graph.lastBlockIs ({1.f}));
}

TEST_F (CtrlPannerTest, SendPannersLiveInTheirSlotsAndTravelWithThem)
{
	CtrlPannerTapRig taps;
	EngineTest::DrivenRoot& rig = taps.rig;
	PannerTest::ChannelRig& graph = taps.graph;
	auto* send = FCast<ASendSlot> (graph.owner->getSendFolder ()->getSlot (0));
	ASSERT_NE (send, nullptr);
	send->setOn (true);
	send->changed (ASlotChange::kSwitchedOn);
	graph.routeTap (2);
	constexpr int32 kSend = KpxProcessChannel::kSendPanner;

	// The slot holds the device as its child; its "panner..." paths are the
	// device's, its features ask the device.
	auto* panner = FCast<KpxCtrlPanner> (graph.owner->getTapPannerDevice (kSend, 0));
	ASSERT_NE (panner, nullptr);
	EXPECT_EQ (send->getSlotDevice (), panner);
	EXPECT_EQ (send->indexOfChild (panner), 0);
	EXPECT_EQ (send->getValueByPath ("panner:panX"), panner->getValueByPath ("panX"));
	EXPECT_EQ (send->getValueByPath ("panner:stereoPanType"), panner->getValueByPath ("stereoPanType"));
	EXPECT_TRUE (send->queryFeature ("stdPan"));
	EXPECT_NE (panner->getPannerFlags () & KpxCtrlPanner::kMainPanner, 0);

	// The mixer's law reaches it through the folder (setPannerMode).
	graph.owner->setPanLawMode (3);
	EXPECT_FLOAT_EQ (panner->getValueByPath ("panLaw")->getNormalized (), 0.75f);

	// An output slot's panner is not a main panner: no surround class,
	// stereo by balance whatever the preference says.
	graph.channel->setOutputEnabled (0, true);
	graph.routeTap (2, true);
	auto* outputPanner = FCast<KpxCtrlPanner> (
	    graph.owner->getTapPannerDevice (KpxProcessChannel::kOutputSlotPanner, 0));
	ASSERT_NE (outputPanner, nullptr);
	EXPECT_EQ (graph.owner->getOutputFolder ()->getSlot (0)->getSlotDevice (), outputPanner);
	EXPECT_EQ (outputPanner->getPannerFlags () & KpxCtrlPanner::kMainPanner, 0);
	EXPECT_EQ (outputPanner->getStereoModeValue ().getValue (), KpxCtrlPanner::kStereoBalance);
	graph.routeTap (0, true);
	graph.routeTap (2); // the send again, where it was

	// The send's pan is stored with its slot and read back into another
	// channel's send (its panner made for the set); a set of an older
	// project without "Panner" leaves the pan where it is.
	panner->getValueByPath ("panX")->setNormalizedAndNotify (0.25f, true);
	FAttributes stored;
	ASSERT_TRUE (graph.owner->getSendFolder ()->storeAttributes (stored));
	stored.resetList ("Slot");
	FAttributes* first = stored.nextSubAttributes ("Slot");
	ASSERT_NE (first, nullptr);
	EXPECT_NE (first->getSubAttributes (ASendSlot::kPannerKey), nullptr);
	first->release ();
	stored.resetList ("Slot");
	auto other = adoptPtr (KPXChannel::create (KPXChannel::kAudioChannel, "Audio 2", CtrlPannerTapRig::configOf ()));
	auto* otherSend = FCast<ASendSlot> (other->getSendFolder ()->getSlot (0));
	ASSERT_TRUE (other->getSendFolder ()->restoreAttributes (stored, false));
	auto* restored = FCast<KpxCtrlPanner> (otherSend->getSlotDevice ());
	ASSERT_NE (restored, nullptr);
	EXPECT_FLOAT_EQ (restored->getValueByPath ("panX")->getNormalized (), 0.25f);
	FAttributes older;
	auto* olderSlot = new FAttributes;
	olderSlot->setInt ("On", 1);
	olderSlot->setFloat ("Volume", 0.5);
	older.addSubAttributes ("Slot", olderSlot);
	ASSERT_TRUE (other->getSendFolder ()->restoreAttributes (older, false));
	EXPECT_EQ (otherSend->getSlotDevice (), restored);
	EXPECT_FLOAT_EQ (restored->getValueByPath ("panX")->getNormalized (), 0.25f);
	EXPECT_FLOAT_EQ (otherSend->getLevel (), 0.5f);

	// Read into the running send: taken at once and shaped again; it pans
	// the restored position (law 0 at 0.75: a quarter left, three right).
	panner->getValueByPath ("panX")->setNormalizedAndNotify (0.75f, true);
	rig.step (2);
	FAttributes running;
	ASSERT_TRUE (graph.owner->getSendFolder ()->storeAttributes (running));
	panner->getValueByPath ("panX")->setNormalizedAndNotify (0.1f, true);
	graph.owner->setPanLawMode (0);
	rig.edit ();
	ASSERT_TRUE (graph.owner->getSendFolder ()->restoreAttributes (running, false));
	rig.commit ();
	EXPECT_EQ (send->getSlotDevice (), panner);
	EXPECT_EQ (graph.channel->getTapPanner (kSend, 0), panner->getProcessOperator ());
	graph.owner->setPanLawMode (0);
	rig.step (5);
	graph.stepCleared ();
	EXPECT_TRUE (graph.lastBlockIs ({0.25f * send->getLevel (), 0.75f * send->getLevel ()}));

	// Resetting the rack keeps the device in its place and centres it.
	graph.owner->getSendFolder ()->reset ();
	EXPECT_EQ (send->getSlotDevice (), panner);
	EXPECT_EQ (graph.channel->getTapPanner (kSend, 0), panner->getProcessOperator ());
	EXPECT_FLOAT_EQ (panner->getValueByPath ("panX")->getNormalized (), 0.5f);
}

// The strip's pan is the first send's panner ("sends:slot1:panner:panX"):
// moved alone (a drag, a typed value) it is a change the project saves, so
// Ctrl+S writes it and Quit asks; the program's own shaping of the panner
// (the send routed, a bus of another width, the pan law) and a project
// opened with a pan of its own are none (a new project asks nothing).
TEST_F (CtrlPannerTest, ASendsPanMovedAloneIsAnUnsavedChangeTheRoutingIsNot)
{
	CtrlPannerTapRig taps;
	PannerTest::ChannelRig& graph = taps.graph;
	KPXChannel& channel = *graph.owner;
	auto* send = FCast<ASendSlot> (channel.getSendFolder ()->getSlot (0));
	ASSERT_NE (send, nullptr);
	send->setOn (true);
	send->changed (ASlotChange::kSwitchedOn);
	graph.routeTap (2);
	ASSERT_NE (FCast<KpxCtrlPanner> (send->getSlotDevice ()), nullptr);
	EXPECT_FALSE (channel.hasTouchedSlots ()) << "a new channel routed";
	const auto reshape = [&] {
		graph.routeTap (1);
		graph.routeTap (2);
		channel.setPanLawMode (3);
	};
	reshape ();
	EXPECT_FALSE (channel.hasTouchedSlots ()) << "reshaped by the program";

	UValue* pan = send->getValueByPath ("panner:panX");
	ASSERT_NE (pan, nullptr);
	pan->beginEdit ();
	pan->setNormalizedAndNotify (0.25f, true);
	pan->endEdit (true);
	EXPECT_TRUE (channel.hasTouchedSlots ()) << "the pan moved alone";
	channel.clearTouchedSlots ();
	EXPECT_FALSE (channel.hasTouchedSlots ()) << "saved";
	reshape ();
	EXPECT_FALSE (channel.hasTouchedSlots ()) << "reshaped after the save";
	pan->setNormalizedAndNotify (0.75f, true);
	EXPECT_TRUE (channel.hasTouchedSlots ()) << "moved again after the save";
	channel.clearTouchedSlots ();

	// Opened: the saved set read into a new channel's send leaves no change,
	// its pan the saved one.
	FAttributes stored;
	ASSERT_TRUE (channel.getSendFolder ()->storeAttributes (stored));
	stored.resetList ("Slot");
	auto opened = adoptPtr (KPXChannel::create (KPXChannel::kAudioChannel, "Audio 2", CtrlPannerTapRig::configOf ()));
	ASSERT_TRUE (opened->getSendFolder ()->restoreAttributes (stored, false));
	auto* openedSend = FCast<ASendSlot> (opened->getSendFolder ()->getSlot (0));
	ASSERT_NE (openedSend->getSlotDevice (), nullptr);
	EXPECT_FLOAT_EQ (openedSend->getValueByPath ("panner:panX")->getNormalized (), 0.75f);
	EXPECT_FALSE (opened->hasTouchedSlots ()) << "opened";
	openedSend->getValueByPath ("panner:panX")->setNormalizedAndNotify (0.5f, true);
	EXPECT_TRUE (opened->hasTouchedSlots ()) << "moved after the opening";
}

// Each pan the user moves alone is a change the project saves, not only
// the first send's "panX": a stereo-dual panner's second pan and its stereo
// mode, and the channel's own panner, which is the strip's pan of a channel
// without sends. The program's shaping (the routing, a bus of another
// width, the pan law; a dual pair spread wide apart at its first shaping)
// and the opening of the saved project are none.
TEST_F (CtrlPannerTest, EachPanMovedAloneIsAnUnsavedChangeTheShapingIsNot)
{
	struct Case
	{
		const char* what;
		bool send;         ///< the first send's panner; else the channel's own (no sends)
		bool dual;         ///< the stereo-dual mode picked (and saved) first
		const char8* path; ///< the panner's value moved alone
		float to;
	};
	const Case cases[] = {
	    {"a send's pan", true, false, "panX", 0.25f},
	    {"a stereo-dual send's second pan", true, true, "panX2", 0.6f},
	    {"a stereo-dual send's first pan", true, true, "panX", 0.2f},
	    {"a send's stereo mode, the pans kept", true, true, "stereoPanType", 0.5f},
	    {"the channel's own pan", false, false, "panX", 0.3f},
	    {"the channel's own second pan", false, true, "panX2", 0.6f},
	};
	EngineTest::DrivenRootSetup setup;
	setup.inputPins = 2;
	setup.outputPins = 1;
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		KPXChannelConfig config = KPXChannelConfig::forKind (KPXChannel::kAudioChannel);
		config.outputCount = 1;
		if (!c.send)
			config.sendCount = 0;
		// A stereo channel: its panners pan a stereo pair.
		const auto open = [&] (EngineTest::DrivenRoot& rig, FAttributes* stored) {
			auto graph = std::make_unique<PannerTest::ChannelRig> (rig, 0, config, KPXChannel::kAudioChannel, 2);
			if (stored)
			{
				EXPECT_TRUE (graph->owner->loadAttributes (*stored));
			}
			if (c.send)
			{
				ASlot* send = graph->owner->getSendFolder ()->getSlot (0);
				send->setOn (true);
				send->changed (ASlotChange::kSwitchedOn);
			}
			return graph;
		};
		const auto route = [&] (PannerTest::ChannelRig& graph, int32 speakers) {
			if (c.send)
				graph.routeTap (speakers);
			else
				graph.route (speakers);
		};
		const auto valueOf = [&] (PannerTest::ChannelRig& graph, const char8* path) {
			const std::string full = std::string (c.send ? "sends:slot1:panner:" : "panner:") + path;
			return graph.owner->getValueByPath (full.c_str ());
		};
		const auto changed = [&] (PannerTest::ChannelRig& graph) { return graph.owner->hasTouchedSlots (); };
		const auto reshape = [&] (PannerTest::ChannelRig& graph) {
			route (graph, 1);
			route (graph, 2);
			graph.owner->setPanLawMode (3);
		};
		const auto move = [&] (UValue* value, float to) {
			value->beginEdit ();
			value->setNormalizedAndNotify (to, true);
			value->endEdit (true);
		};

		EngineTest::DrivenRoot rig {setup};
		auto graph = open (rig, nullptr);
		route (*graph, 2);
		ASSERT_NE (valueOf (*graph, c.path), nullptr);
		EXPECT_FALSE (changed (*graph)) << "a new channel routed";
		reshape (*graph);
		EXPECT_FALSE (changed (*graph)) << "reshaped by the program";
		if (c.dual)
		{
			move (valueOf (*graph, "stereoPanType"), 0.0f);
			EXPECT_FLOAT_EQ (valueOf (*graph, "panX2")->getNormalized (), 1.0f) << "the dual pair wide apart";
			EXPECT_TRUE (changed (*graph)) << "the stereo mode picked";
			graph->owner->clearTouchedSlots ();
			reshape (*graph);
			EXPECT_FALSE (changed (*graph)) << "a dual panner reshaped after the save";
		}
		UValue* value = valueOf (*graph, c.path);
		move (value, c.to);
		EXPECT_TRUE (changed (*graph)) << "moved alone";
		reshape (*graph);
		EXPECT_TRUE (changed (*graph)) << "reshaped after the move: still the user's";
		graph->owner->clearTouchedSlots ();
		EXPECT_FALSE (changed (*graph)) << "saved";
		reshape (*graph);
		EXPECT_FALSE (changed (*graph)) << "reshaped after the save";
		const float saved = value->getNormalized ();

		// Opened: the saved channel read into a new one, then routed.
		FAttributes stored;
		ASSERT_TRUE (graph->owner->storeAttributes (stored));
		graph = nullptr;
		EngineTest::DrivenRoot second {setup};
		auto opened = open (second, &stored);
		route (*opened, 2);
		ASSERT_NE (valueOf (*opened, c.path), nullptr);
		EXPECT_FLOAT_EQ (valueOf (*opened, c.path)->getNormalized (), saved) << "opened with the saved pan";
		EXPECT_FALSE (changed (*opened)) << "opened";
		reshape (*opened);
		EXPECT_FALSE (changed (*opened)) << "opened, then reshaped";
		move (valueOf (*opened, c.path), 0.45f);
		EXPECT_TRUE (changed (*opened)) << "moved after the opening";
	}
}

// A send read from its binary form (an older project) holds the pan its
// panner's record stores as the saved one: a panner is made for the record
// when the send had none (the stored pan was once dropped), and the pan of
// one already held is noted anew (it once counted as the user's move,
// against the pan the panner had before the reading).
TEST_F (CtrlPannerTest, ASendsPanReadFromItsBinaryFormIsTheSavedOne)
{
	// On, unity, after the fader, no bus of its own, the panner's record
	// (balance, the pan at 0.25), not bypassed.
	const std::vector<char> panner = ctrlPannerLegacy (2, 2, 0.25f * 32767.f, 32767.f, nullptr, {}, 0);
	FMemoryStream body;
	body.writeInt32 (1);
	body.writeFloat (1.0f);
	body.writeInt32 (0);
	body.writeInt32 (0);
	body.writeRaw (panner.data (), (int64)panner.size ());
	body.writeInt32 (0);
	for (bool held : {false, true})
	{
		SCOPED_TRACE (held ? "a panner held before the reading" : "no panner before the reading");
		auto opened = adoptPtr (KPXChannel::create (KPXChannel::kAudioChannel, "Audio 2", CtrlPannerTapRig::configOf ()));
		auto* send = FCast<ASendSlot> (opened->getSendFolder ()->getSlot (0));
		ASSERT_NE (send, nullptr);
		if (held)
		{
			ASSERT_NE (send->getPanner (true), nullptr);
			send->getValueByPath ("panner:panX")->setNormalizedAndNotify (0.75f, true);
			opened->clearTouchedSlots ();
		}
		FMemoryStream stream;
		stream.writeInt32 (2);
		stream.writeInt32 ((int32)body.getSize ());
		stream.writeRaw (body.getData (), body.getSize ());
		stream.rewind ();
		FSimpleArchive in (&stream, false);
		ASSERT_TRUE (send->load (in));
		EXPECT_TRUE (send->isOn ());
		ASSERT_NE (send->getSlotDevice (), nullptr);
		EXPECT_FLOAT_EQ (send->getValueByPath ("panner:panX")->getNormalized (), 0.25f) << "the stored pan";
		send->getSlotDevice ()->setTouched (); // as the channel's shaping does
		EXPECT_FALSE (opened->hasTouchedSlots ()) << "read";
		send->getValueByPath ("panner:panX")->setNormalizedAndNotify (0.5f, true);
		EXPECT_TRUE (opened->hasTouchedSlots ()) << "moved after the reading";
	}
}

TEST_F (CtrlPannerTest, LinkedPannersMoveTheSendsWithTheChannel)
{
	EngineTest::DrivenRootSetup setup;
	setup.inputPins = 1;
	setup.outputPins = 1;
	EngineTest::DrivenRoot rig (setup);
	PannerTest::ChannelRig graph (rig, 2);
	graph.routeTap (2);
	auto* send = FCast<KpxCtrlPanner> (graph.owner->getTapPannerDevice (KpxProcessChannel::kSendPanner, 0));
	ASSERT_NE (send, nullptr);
	KpxCtrlPanner* channel = graph.panner ();
	ASSERT_NE (channel, nullptr);
	EXPECT_EQ (channel->countLinkedPanners (), 1);
	EXPECT_FALSE (channel->isLinkEnabled ());

	struct Case
	{
		bool linked;
		float channelPan, sendPan;
	};
	for (const Case& c : {Case {false, 0.2f, 0.5f}, Case {true, 0.8f, 0.8f}, Case {false, 0.3f, 0.8f}})
	{
		SCOPED_TRACE (testing::Message () << "linked " << c.linked);
		graph.owner->setLinkedPanner (c.linked);
		EXPECT_EQ (channel->isLinkEnabled (), c.linked);
		channel->getValueByPath ("panX")->setNormalizedAndNotify (c.channelPan, true);
		EXPECT_FLOAT_EQ (send->getValueByPath ("panX")->getNormalized (), c.sendPan);
		// The send's own edits never move the channel.
		send->getValueByPath ("panX")->setNormalizedAndNotify (c.sendPan, true);
		EXPECT_FLOAT_EQ (channel->getValueByPath ("panX")->getNormalized (), c.channelPan);
	}

	// Stored with the channel; a set without the key reads unlinked.
	graph.owner->setLinkedPanner (true);
	FAttributes stored;
	ASSERT_TRUE (graph.owner->storeAttributes (stored));
	int64 flag = 0;
	EXPECT_TRUE (stored.getInt64 ("LinkedPanner", flag));
	EXPECT_EQ (flag, 1);
	graph.owner->setLinkedPanner (false);
	ASSERT_TRUE (graph.owner->loadAttributes (stored));
	EXPECT_TRUE (graph.owner->isLinkedPanner ());
	EXPECT_TRUE (channel->isLinkEnabled ());
	stored.removeAttribute ("LinkedPanner");
	ASSERT_TRUE (graph.owner->loadAttributes (stored));
	EXPECT_FALSE (graph.owner->isLinkedPanner ());
}

TEST_F (CtrlPannerTest, DirectMonitoringStreamsFollowThePannersNode)
{
	EngineTest::DrivenRootSetup setup;
	setup.inputPins = 1;
	setup.outputPins = 1;
	EngineTest::DrivenRoot rig (setup);
	PannerTest::ChannelRig graph (rig, 2);
	KpxCtrlPanner* panner = graph.panner ();
	ASSERT_NE (panner, nullptr);
	auto* device = FCast<KpxOpTiroxOutputBus> (static_cast<FObject*> (graph.bus ()));
	ASSERT_NE (device, nullptr);
	// The hardware's two speakers monitor directly.
	IPtr<EngineTest::MonitorPort> ports[2];
	rig.edit ();
	for (int32 i = 0; i < 2; i++)
	{
		device->getPin (i)->disconnect (graph.outputs[2].ports[size_t (i)]->unknown ());
		ports[i] = IPtr<EngineTest::MonitorPort>::adopt (new EngineTest::MonitorPort (true));
		device->getPin (i)->connect (ports[i]->unknown ());
	}
	rig.commit ();
	auto root = IPtr<KpxDirectMonitoringRoot>::adopt (new KpxDirectMonitoringRoot);
	panner->attachDirectMonitoringNode (root.get ());
	auto* node = FCast<KpxDirectMonitoringPannerNode> (panner->getDirectMonitoringNodeOf ());
	ASSERT_NE (node, nullptr);
	for (float pan : {0.f, 0.25f, 0.5f, 1.f})
	{
		SCOPED_TRACE (pan);
		panner->getValueByPath ("panX")->setNormalizedAndNotify (pan, true);
		KpxDirectMonitoringTargets targets;
		graph.owner->collectFaderTargets (targets);
		ASSERT_EQ (targets.size (), 2u) << "one stream per speaker the mono channel reaches";
		for (const KpxDirectMonitoringTarget& stream : targets)
		{
			const int32 speaker = device->getPin (0)->getSpeaker () == stream.speaker ? 0 : 1;
			EXPECT_FLOAT_EQ (stream.gain, node->getParameter (speaker));
		}
	}
	// Hard left: nothing reaches the right speaker.
	KpxDirectMonitoringTargets left;
	panner->getValueByPath ("panX")->setNormalizedAndNotify (0.f, true);
	graph.owner->collectFaderTargets (left);
	for (const KpxDirectMonitoringTarget& stream : left)
		if (stream.speaker == device->getPin (1)->getSpeaker ())
		{
			EXPECT_NEAR (stream.gain, 0.f, 1e-6);
		}
	panner->detachDirectMonitoringNode ();
	EXPECT_EQ (panner->getDirectMonitoringNodeOf (), nullptr);
}

TEST_F (CtrlPannerTest, OutputAndExportChannelsPanWithoutTheMainRole)
{
	for (int32 kind : {KPXChannel::kAudioChannel, KPXChannel::kOutputChannel, KPXChannel::kExportChannel})
	{
		SCOPED_TRACE (testing::Message () << "kind " << kind);
		EngineTest::DrivenRootSetup setup;
		setup.inputPins = 1;
		setup.outputPins = 1;
		EngineTest::DrivenRoot rig (setup);
		PannerTest::ChannelRig graph (rig, 2, KPXChannelConfig::forKind (kind), kind);
		KpxCtrlPanner* panner = graph.panner ();
		ASSERT_NE (panner, nullptr);
		EXPECT_EQ ((panner->getPannerFlags () & KpxCtrlPanner::kMainPanner) != 0, kind == KPXChannel::kAudioChannel);
	}
}

namespace {

/** A move of a mixer's tracks (three at least) between blocks. */
struct PanMove
{
	const char* what;
	std::function<void (EngineTest::PlayingTracksRig&)> apply;
};

/** Pans at the centre, hard left and right and gliding, faders at unity,
 * off unity and gliding, a mute and a solo, each move after the last. */
std::vector<PanMove> panMoves (int32 tracks)
{
	using Rig = EngineTest::PlayingTracksRig;
	auto pan = [] (Rig& rig, int32 t, float at) {
		rig.channels[size_t (t)]->getValueByPath ("panner:panX")->setNormalizedAndNotify (at, true);
	};
	return {
	    {"nothing moves (centres, unity)", [] (Rig&) {}},
	    {"hard left and hard right", [=] (Rig& rig) { pan (rig, 0, 0.f), pan (rig, 1, 1.f); }},
	    {"faders off unity", [=] (Rig& rig) {
		     for (int32 t = 0; t < tracks; t++)
			     rig.channels[size_t (t)]->getVolumeValue ().setGain (0.3f + 0.2f * float (t));
	     }},
	    {"a pan gliding over its ramp", [=] (Rig& rig) { pan (rig, 2, 0.8f); }},
	    {"a fader gliding", [] (Rig& rig) { rig.channels[1]->getVolumeValue ().setGain (0.9f); }},
	    {"a mute", [] (Rig& rig) { rig.channels[0]->getMuteValue ().setValueAndNotify (1); }},
	    {"a solo", [] (Rig& rig) { rig.channels[2]->getSoloValue ().setValueAndNotify (1); }},
	    {"solo and mute off, back to the centre", [=] (Rig& rig) {
		     rig.channels[2]->getSoloValue ().setValueAndNotify (0);
		     rig.channels[0]->getMuteValue ().setValueAndNotify (0);
		     pan (rig, 0, 0.5f);
	     }},
	};
}

/** The first sample at which two runs differ by their bits (-1: none, 0
 * where only their lengths differ). */
int64 firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
	for (size_t i = 0; i < a.size () && i < b.size (); i++)
		if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
			return int64 (i);
	return a.size () == b.size () ? int64 (-1) : int64 (0);
}

/** A channel's three metering splitters: input, post, output. */
std::vector<KpxOpChannelVuSplitter*> splittersOf (KPXChannel* channel)
{
	KpxProcessChannel* process = channel->getProcessChannel ();
	return {process->getInputSplitter (), process->getPostSplitter (), process->getOutputSplitter ()};
}

/** Every splitter of the channels metering (on) or its peaks reset. */
void meterChannels (const std::vector<KPXChannel*>& channels, bool on)
{
	for (KPXChannel* channel : channels)
		for (KpxOpChannelVuSplitter* splitter : splittersOf (channel))
			on ? splitter->setMetering (true) : splitter->resetPeaks ();
}

/** Every splitter's peaks of the channels, two a splitter (-1 past its channels). */
void appendPeaks (const std::vector<KPXChannel*>& channels, std::vector<float>& peaks)
{
	for (KPXChannel* channel : channels)
		for (KpxOpChannelVuSplitter* splitter : splittersOf (channel))
			for (int32 c = 0; c < 2; c++)
				peaks.push_back (c < splitter->getInputChannels () ? splitter->getPeak (c) : -1.f);
}

} // namespace

// A project's mixer as the program makes it (tracks playing their takes
// through their channels, each with its panner, into the stereo output):
// while a panner's gains do not move, its device runs the settled block
// (the constant gains straight over the buffers, the plug-in's parameter
// lists and process data skipped). The main output carries the same
// samples, bit for bit, as with every block the plug-in's full one, through
// a table of moves: pans at the centre, hard left and right and gliding,
// faders at unity, off unity and gliding, a mute and a solo. While nothing
// moves, the blocks are settled; the block of a move is the full one.
TEST_F (CtrlPannerTest, SettledPannersGiveTheMainOutputOfFullBlocksBitForBit)
{
	constexpr int32 kTracks = 3, kBlocks = 6;
	using Rig = EngineTest::PlayingTracksRig;
	auto sample = [] (int32 track, int32 frame) { return float (std::sin (frame * 0.013 * (track + 1)) * 0.3); };
	const std::vector<PanMove> moves = panMoves (kTracks);
	struct Run
	{
		std::vector<float> left, right;
		int64 settled = 0, blocks = 0;
	};
	auto run = [&] (bool settled) {
		Run out;
		KpxCtrlInternalEffect::setSettledBlocks (settled);
		{
			Rig rig (kTracks, 1 << 14, 1 << 14, 64, sample);
			EXPECT_EQ (int32 (rig.channels.size ()), kTracks);
			auto countSettled = [&] {
				int64 n = 0;
				for (KPXAudioChannel* channel : rig.channels)
					if (auto* device = FCast<KpxCtrlInternalEffect> (channel->getPannerDevice ()))
						n += device->countSettledBlocks ();
				return n;
			};
			rig.step (2);
			for (const PanMove& move : moves)
			{
				SCOPED_TRACE (move.what);
				move.apply (rig);
				const int64 before = countSettled ();
				for (int32 b = 0; b < kBlocks; b++)
				{
					rig.step (1);
					const float* left = rig.driver.getOutputBuffer (0);
					const float* right = rig.driver.getOutputBuffer (1);
					out.left.insert (out.left.end (), left, left + rig.driver.getBlockSize ());
					out.right.insert (out.right.end (), right, right + rig.driver.getBlockSize ());
				}
				// The last blocks of a move: every channel settled.
				if (settled)
				{
					EXPECT_GE (countSettled () - before, kTracks * 2);
				}
			}
			out.settled = countSettled ();
		}
		KpxCtrlInternalEffect::setSettledBlocks (true);
		return out;
	};
	const Run full = run (false);
	const Run settled = run (true);
	EXPECT_EQ (full.settled, 0);
	EXPECT_GT (settled.settled, int64 (kTracks * kBlocks));
	ASSERT_EQ (full.left.size (), settled.left.size ());
	ASSERT_GT (full.left.size (), size_t (0));
	EXPECT_EQ (std::memcmp (full.left.data (), settled.left.data (), full.left.size () * sizeof (float)), 0);
	EXPECT_EQ (std::memcmp (full.right.data (), settled.right.data (), full.right.size () * sizeof (float)), 0);
	// The output carried sound on both sides.
	EXPECT_GT (*std::max_element (full.left.begin (), full.left.end ()), 0.1f);
	EXPECT_GT (*std::max_element (full.right.begin (), full.right.end ()), 0.1f);
}

// The mix records of channels through their panners (the program's
// channels into the stereo bus): while fader and pan rest, the bus mixes
// each track's block straight from its time buffer, times the fader, times
// the panner's two gains. Against the same mixer with the records off (the
// channels' own blocks, each panner's settled or full block) through a
// table of moves made after the records armed (pans moved, hard left and
// right, gliding; faders off unity and gliding; a mute and a solo), the
// outputs and every meter (input, after the fader, after the panner) are
// the same bit for bit. A take with non-numbers and infinities (which the
// panner's device clears) and one with silent blocks go their channels'
// way at those blocks. Between the moves the records hold the panners'
// gains, the devices not asked; every device counts the same settled
// blocks as with the records off.
TEST_F (CtrlPannerTest, MixRecordsThroughPannersGiveTheChannelsOwnBlocksBitForBit)
{
	constexpr int32 kTracks = 5, kBlocks = 6, kBlock = 64;
	using Rig = EngineTest::PlayingTracksRig;
	auto sample = [] (int32 track, int32 frame) {
		const float plain = float (std::sin (frame * 0.011 * (track + 1)) * 0.3);
		if (track == 3 && frame % 131 == 7)
			return frame % 2 ? std::numeric_limits<float>::quiet_NaN () : std::numeric_limits<float>::infinity ();
		if (track == 4 && (frame / kBlock) % 5 == 2)
			return 0.f;
		return plain;
	};
	const std::vector<PanMove> moves = panMoves (kTracks);
	const int32 meterAt[] = {KpxProcessChannel::kOutputMeter, KpxProcessChannel::kPostFaderMeter,
	                         KpxProcessChannel::kInputMeter};
	struct Run
	{
		std::vector<float> left, right, peaks;
		int64 mixed = 0, held = 0, silent = 0;
		std::vector<int64> mixedAfterMove, settled;
	};
	auto run = [&] (bool records) {
		Run out;
		Rig rig (kTracks, 1 << 14, 1 << 14, kBlock, sample);
		EXPECT_EQ (int32 (rig.channels.size ()), kTracks);
		rig.root->setCompactSteps (records);
		for (int32 t = 0; t < kTracks; t++)
			rig.channels[size_t (t)]->getProcessChannel ()->setMeterPosition (meterAt[t % 3]);
		rig.root->resumeAllPending ();
		auto mixed = [&] {
			int64 n = 0;
			for (KPXAudioChannel* channel : rig.channels)
				n += channel->getProcessChannel ()->countMixedBlocks ();
			return n;
		};
		rig.step (2);
		for (const PanMove& move : moves)
		{
			SCOPED_TRACE (move.what);
			move.apply (rig);
			const int64 before = mixed ();
			for (int32 b = 0; b < kBlocks; b++)
			{
				for (KPXAudioChannel* channel : rig.channels)
					channel->getProcessChannel ()->getMeterSplitter ()->resetPeaks ();
				rig.step (1);
				const float* left = rig.driver.getOutputBuffer (0);
				const float* right = rig.driver.getOutputBuffer (1);
				out.left.insert (out.left.end (), left, left + kBlock);
				out.right.insert (out.right.end (), right, right + kBlock);
				for (KPXAudioChannel* channel : rig.channels)
				{
					KpxOpChannelVuSplitter* meter = channel->getProcessChannel ()->getMeterSplitter ();
					for (int32 c = 0; c < 2; c++)
						out.peaks.push_back (c < meter->getInputChannels () ? meter->getPeak (c) : -1.f);
				}
			}
			out.mixedAfterMove.push_back (mixed () - before);
		}
		out.mixed = mixed ();
		for (KPXAudioChannel* channel : rig.channels)
		{
			out.held += channel->getProcessChannel ()->countHeldBlocks ();
			out.silent += channel->getProcessChannel ()->countSilentMixedBlocks ();
			auto* device = FCast<KpxCtrlInternalEffect> (channel->getPannerDevice ());
			out.settled.push_back (device ? device->countSettledBlocks () : -1);
		}
		rig.root->setCompactSteps (true);
		return out;
	};
	const Run own = run (false);
	const Run mixed = run (true);
	EXPECT_EQ (own.mixed, 0) << "the records stay off";
	// The plain tracks mix straight once their fader and pan rest: at
	// least one plain track every move, most blocks of the plain ones.
	for (size_t m = 0; m < mixed.mixedAfterMove.size (); m++)
	{
		EXPECT_GT (mixed.mixedAfterMove[m], 0) << moves[m].what;
	}
	EXPECT_GT (mixed.mixed, int64 (moves.size ()) * kBlocks * 2);
	EXPECT_EQ (own.held, 0);
	// The silent blocks of track 4 mix too, through the panner's gains.
	EXPECT_EQ (own.silent, 0);
	EXPECT_GT (mixed.silent, int64 (moves.size ()));
	EXPECT_GT (mixed.held, int64 (moves.size ()) * kBlocks) << "the gains held between the moves";
	EXPECT_EQ (own.settled, mixed.settled) << "each device's settled blocks, held ones counted";
	ASSERT_EQ (own.left.size (), mixed.left.size ());
	EXPECT_EQ (firstDifference (own.left, mixed.left), -1) << "left output";
	EXPECT_EQ (firstDifference (own.right, mixed.right), -1) << "right output";
	const int64 peakAt = firstDifference (own.peaks, mixed.peaks);
	EXPECT_EQ (peakAt, -1) << "meters: " << (peakAt >= 0 ? own.peaks[size_t (peakAt)] : 0.f) << " against "
	                       << (peakAt >= 0 ? mixed.peaks[size_t (peakAt)] : 0.f);
	EXPECT_GT (*std::max_element (own.left.begin (), own.left.end ()), 0.1f);
	EXPECT_GT (*std::max_element (own.right.begin (), own.right.end ()), 0.1f);
}

// Stereo tracks through their panners (the program's channels into the
// stereo bus, a balance panner on each main output): while a panner rests
// at a balance of unity on both sides and the fader at unity, a finite
// block goes from the channel's input straight into its output splitter's
// output, the panner's settled block counted, not run; and with the mix
// records on, the track's block goes from the time buffer straight into
// the bus (the short way), the panner's device asked each block. Each path
// against the generic chain (every block through the panner's and the
// output splitter's own blocks, no record): the table of moves (balance
// hard left and right and gliding, faders off unity and gliding, a mute
// and a solo, back to the centre, an insert put into a chain mid-play and
// taken out) gives the main output, every splitter's peaks, each device's
// settled blocks and its count of cleared blocks bit for bit; one track
// carries a NaN, an infinity and denormals now and then (the block is the
// panner's, which clears it), another denormals.
TEST_F (CtrlPannerTest, RestingStereoPannersGiveTheMainOutputOfTheirOwnBlocksBitForBit)
{
	constexpr int32 kTracks = 3, kBlocks = 6, kBlock = 64;
	using Rig = EngineTest::PlayingTracksRig;
	auto sample = [] (int32 track, int32 frame) {
		const float plain = float (std::sin (frame * 0.009 * (track + 1)) * 0.4);
		if (track == 1 && frame % 397 == 11)
			return frame % 2 ? std::numeric_limits<float>::quiet_NaN () : std::numeric_limits<float>::infinity ();
		if (track == 1 && frame % 211 == 3)
			return std::numeric_limits<float>::denorm_min ();
		if (track == 2 && frame % 173 == 5)
			return std::numeric_limits<float>::denorm_min () * float (frame % 7);
		return plain;
	};
	// The insert slots make their plug-ins of the registered classes (the
	// factory before put back however the test ends).
	struct SlotClasses
	{
		KpxSlotClassFactory was = setKpxSlotClassFactory (&makeSlotClassDevice);
		~SlotClasses () { setKpxSlotClassFactory (was); }
	} slotClasses;
	auto insertSlot = [] (Rig& rig) {
		ASlotFolder* inserts = rig.channels[0]->getInsertFolder ();
		return inserts ? FCast<APluginSlot> (static_cast<FObject*> (inserts->getSlot (0))) : nullptr;
	};
	std::vector<PanMove> moves = panMoves (kTracks);
	// Then every track back at rest, and the blocks after the pans' ramps.
	moves.push_back ({"faders back at unity, every pan at the centre", [] (Rig& rig) {
		                  for (KPXAudioChannel* channel : rig.channels)
		                  {
			                  channel->getVolumeValue ().setGain (1.f);
			                  channel->getValueByPath ("panner:panX")->setNormalizedAndNotify (0.5f, true);
		                  }
	                  }});
	moves.push_back ({"at rest", [] (Rig&) {}});
	bool inserted = false;
	moves.push_back ({"an insert put into a resting chain mid-play", [&] (Rig& rig) {
		                  APluginSlot* slot = insertSlot (rig);
		                  inserted = slot && slot->loadPluginClass (Kpx::kPannerProcessorClassId, true, false, true);
	                  }});
	moves.push_back ({"at rest with the insert", [] (Rig&) {}});
	moves.push_back ({"the insert taken out", [&] (Rig& rig) {
		                  if (APluginSlot* slot = insertSlot (rig))
			                  slot->removePlugin ();
	                  }});
	moves.push_back ({"at rest again", [] (Rig&) {}});
	struct Run
	{
		std::vector<float> left, right, peaks;
		std::vector<int64> settled, cleared, resting, mixed, held;
		int64 steady = 0;
	};
	auto run = [&] (bool resting, bool records) {
		Run out;
		const int64 steadyBefore = KpxMixRecord::countSteadyBlocks ();
		KpxProcessChannel::setRestingPanners (resting);
		Rig rig (kTracks, 1 << 14, 1 << 14, kBlock, sample, 2);
		EXPECT_EQ (int32 (rig.channels.size ()), kTracks);
		rig.root->setCompactSteps (records);
		std::vector<KPXChannel*> channels (rig.channels.begin (), rig.channels.end ());
		channels.push_back (rig.mixer->getOutputChannel (0));
		meterChannels (channels, true);
		rig.root->resumeAllPending ();
		rig.step (2);
		for (const PanMove& move : moves)
		{
			SCOPED_TRACE (move.what);
			move.apply (rig);
			rig.root->resumeAllPending ();
			for (int32 b = 0; b < kBlocks; b++)
			{
				meterChannels (channels, false);
				rig.step (1);
				const float* left = rig.driver.getOutputBuffer (0);
				const float* right = rig.driver.getOutputBuffer (1);
				out.left.insert (out.left.end (), left, left + kBlock);
				out.right.insert (out.right.end (), right, right + kBlock);
				appendPeaks (channels, out.peaks);
			}
		}
		for (KPXChannel* channel : channels)
		{
			auto* device = FCast<KpxCtrlInternalEffect> (channel->getPannerDevice ());
			out.settled.push_back (device ? device->countSettledBlocks () : -1);
			out.cleared.push_back (device ? device->countNonFiniteBlocks () : -1);
			out.resting.push_back (channel->getProcessChannel ()->countRestingBlocks ());
			out.mixed.push_back (channel->getProcessChannel ()->countMixedBlocks ());
			out.held.push_back (channel->getProcessChannel ()->countHeldBlocks ());
		}
		out.steady = KpxMixRecord::countSteadyBlocks () - steadyBefore;
		rig.root->setCompactSteps (true);
		KpxProcessChannel::setRestingPanners (true);
		return out;
	};
	const Run generic = run (false, false);
	EXPECT_TRUE (inserted) << "the insert slot took a plug-in";
	EXPECT_GT (generic.cleared[1], 0) << "the track with infinities had blocks cleared";
	for (size_t c = 0; c < generic.resting.size (); c++)
	{
		EXPECT_EQ (generic.resting[c], 0) << "channel " << c;
		EXPECT_EQ (generic.mixed[c], 0) << "channel " << c;
	}
	EXPECT_GT (*std::max_element (generic.left.begin (), generic.left.end ()), 0.1f);
	EXPECT_GT (*std::max_element (generic.right.begin (), generic.right.end ()), 0.1f);
	const struct
	{
		const char* what;
		bool resting, records;
	} paths[] = {{"the resting panner passed by", true, false}, {"the short way into the bus", true, true}};
	for (const auto& path : paths)
	{
		SCOPED_TRACE (path.what);
		const Run passed = run (path.resting, path.records);
		for (size_t c = 0; c < passed.resting.size (); c++)
		{
			// Each track rests at the centre and unity at the start and the
			// end of the run, the output channel throughout; with the
			// records on, the tracks' resting blocks are the records'.
			const bool track = c < size_t (kTracks);
			const int64 shortWay = passed.resting[c] + passed.mixed[c];
			EXPECT_GT (shortWay, int64 (3 * kBlocks)) << "channel " << c;
			// The rest held between the moves: most of those blocks ask
			// the panner nothing.
			if (path.records && track)
			{
				EXPECT_GT (passed.mixed[c], int64 (3 * kBlocks)) << "channel " << c;
				EXPECT_GT (passed.held[c], int64 (2 * kBlocks)) << "channel " << c;
			}
			if (!path.records || !track)
			{
				EXPECT_EQ (passed.mixed[c], 0) << "channel " << c;
			}
		}
		// Once settled the resting records go through the steady pass.
		if (path.records)
		{
			EXPECT_GT (passed.steady, int64 (kBlocks));
		}
		EXPECT_EQ (generic.settled, passed.settled) << "each device's settled blocks";
		EXPECT_EQ (generic.cleared, passed.cleared) << "each device's cleared blocks";
		ASSERT_EQ (generic.left.size (), passed.left.size ());
		EXPECT_EQ (firstDifference (generic.left, passed.left), -1) << "left output";
		EXPECT_EQ (firstDifference (generic.right, passed.right), -1) << "right output";
		const int64 peakAt = firstDifference (generic.peaks, passed.peaks);
		EXPECT_EQ (peakAt, -1) << "meters: " << (peakAt >= 0 ? generic.peaks[size_t (peakAt)] : 0.f) << " against "
		                       << (peakAt >= 0 ? passed.peaks[size_t (peakAt)] : 0.f);
	}
}

// The mixer's player channel (stereo, past its panner at rest, its source
// the previewer's feed): a steady block goes straight to the bus (the mix
// record's handed form: one look at the source's two channels, the meters
// raised, the bus adding the source's channels at the channel's place
// among its senders), any other the generic chain's resting pass through
// the queue. Against every block through the generic chain, through a
// table of feeds (a signal, a non-number, an infinity, silence, samples
// below the silence threshold, a stream that stops and one that starts
// inside the block, denormals, a signal on one channel alone, no block
// played) and moves of the channel (its pan off the centre and back, its
// fader off unity and back, an insert put in and taken out): the main
// output, every meter of the channel and of the output channel, the
// panner's settled and cleared blocks and the channel's counts are the
// same bit for bit, and the steady blocks of a signal are the handed ones:
// handed by the unit's block, and run by the record's step itself (the
// source's block from there, any block not handed going on as the unit's
// block goes from its source's block).
TEST_F (CtrlPannerTest, HandedPreviewBlocksGiveTheGenericChainsBlocksBitForBit)
{
	constexpr int32 kTracks = 2, kBlocks = 4, kBlock = 64;
	using Rig = EngineTest::PlayingTracksRig;
	auto sample = [] (int32 track, int32 frame) { return float (std::sin (frame * 0.011 * (track + 1)) * 0.3); };
	enum Kind
	{
		kSignal,
		kNonNumber,
		kInfinity,
		kSilence,
		kBelowThreshold,
		kStops,
		kStarts,
		kDenormals,
		kOneChannel,
		kNothing
	};
	// The feed: each block of the kind set, its frames counted on.
	struct Feed : IAudioPlaybackStream
	{
		Kind kind = kSignal;
		int64 frame = 0;
		bool process (int64 start, int64 end, int32 channels, float* const* buffers) override
		{
			const int32 n = int32 (end - start);
			for (int32 c = 0; c < channels; c++)
				for (int32 i = 0; i < n; i++)
				{
					const int64 f = frame + i;
					float x = float (std::sin (double (f) * 0.017 * (c + 2)) * 0.25);
					if (kind == kNonNumber && c == 1 && i == 17)
						x = std::numeric_limits<float>::quiet_NaN ();
					if (kind == kInfinity && c == 0 && i == n - 1)
						x = -std::numeric_limits<float>::infinity ();
					if (kind == kSilence || (kind == kStops && i >= 30) || (kind == kStarts && i < 40) ||
					    (kind == kOneChannel && c == 0))
						x = 0.f;
					if (kind == kBelowThreshold)
						x = float (f % 3) * 1e-12f;
					if (kind == kDenormals && i % 5 == 2)
						x = std::numeric_limits<float>::denorm_min () * float (1 + i % 3);
					buffers[c][i] = x;
				}
			frame += n;
			return kind != kNothing;
		}
	};
	struct SlotClasses
	{
		KpxSlotClassFactory was = setKpxSlotClassFactory (&makeSlotClassDevice);
		~SlotClasses () { setKpxSlotClassFactory (was); }
	} slotClasses;
	struct Step
	{
		const char* what;
		Kind kind;
		std::function<void (KPXPreviewAudioChannel&)> apply;
		/** The channel at rest with a signal: its blocks after the first
		 * two are handed over. */
		bool steady = false;
	};
	auto pan = [] (KPXPreviewAudioChannel& channel, float at) {
		if (UValue* value = channel.getValueByPath ("panner:panX"))
			value->setNormalizedAndNotify (at, true);
	};
	auto insertSlot = [] (KPXPreviewAudioChannel& channel) {
		ASlotFolder* inserts = channel.getInsertFolder ();
		return inserts ? FCast<APluginSlot> (static_cast<FObject*> (inserts->getSlot (0))) : nullptr;
	};
	bool inserted = false;
	const std::vector<Step> steps = {
	    {"a steady signal", kSignal, [] (KPXPreviewAudioChannel&) {}, true},
	    {"a non-number", kNonNumber, [] (KPXPreviewAudioChannel&) {}},
	    {"the signal again", kSignal, [] (KPXPreviewAudioChannel&) {}, true},
	    {"an infinity", kInfinity, [] (KPXPreviewAudioChannel&) {}},
	    {"silence", kSilence, [] (KPXPreviewAudioChannel&) {}},
	    {"below the silence threshold", kBelowThreshold, [] (KPXPreviewAudioChannel&) {}},
	    {"a signal after silence", kSignal, [] (KPXPreviewAudioChannel&) {}, true},
	    {"a stream that stops inside the block", kStops, [] (KPXPreviewAudioChannel&) {}},
	    {"a stream that starts inside the block", kStarts, [] (KPXPreviewAudioChannel&) {}},
	    {"denormals", kDenormals, [] (KPXPreviewAudioChannel&) {}},
	    {"a signal on one channel", kOneChannel, [] (KPXPreviewAudioChannel&) {}},
	    {"no block played", kNothing, [] (KPXPreviewAudioChannel&) {}},
	    {"the pan off the centre", kSignal, [&] (KPXPreviewAudioChannel& channel) { pan (channel, 0.2f); }},
	    {"the pan back at the centre", kSignal, [&] (KPXPreviewAudioChannel& channel) { pan (channel, 0.5f); }},
	    {"the fader off unity", kSignal, [] (KPXPreviewAudioChannel& channel) { channel.getVolumeValue ().setGain (0.5f); }},
	    {"the fader back at unity", kSignal, [] (KPXPreviewAudioChannel& channel) { channel.getVolumeValue ().setGain (1.f); }},
	    {"an insert put in", kSignal, [&] (KPXPreviewAudioChannel& channel) {
		     APluginSlot* slot = insertSlot (channel);
		     inserted = slot && slot->loadPluginClass (Kpx::kPannerProcessorClassId, true, false, true);
	     }},
	    {"the insert taken out", kSignal, [&] (KPXPreviewAudioChannel& channel) {
		     if (APluginSlot* slot = insertSlot (channel))
			     slot->removePlugin ();
	     }},
	    {"at rest again", kSignal, [] (KPXPreviewAudioChannel&) {}, true},
	    // What the handed form keeps as it arms, a setting's change moving
	    // the step epoch on: a meter switched off and on, automation
	    // running and stopped.
	    {"the post meter off", kSignal, [] (KPXPreviewAudioChannel& channel) {
		     splittersOf (&channel)[1]->setMetering (false);
	     }, true},
	    {"the post meter on", kSignal, [] (KPXPreviewAudioChannel& channel) {
		     splittersOf (&channel)[1]->setMetering (true);
	     }, true},
	    // One meter point, as the program meters a channel: the record
	    // raises that splitter's peaks alone.
	    {"the output meter alone", kSignal, [] (KPXPreviewAudioChannel& channel) {
		     splittersOf (&channel)[0]->setMetering (false);
		     splittersOf (&channel)[1]->setMetering (false);
	     }, true},
	    {"the input meter alone", kSignal, [] (KPXPreviewAudioChannel& channel) {
		     splittersOf (&channel)[0]->setMetering (true);
		     splittersOf (&channel)[2]->setMetering (false);
	     }, true},
	    {"every meter on again", kSignal, [] (KPXPreviewAudioChannel& channel) {
		     for (KpxOpChannelVuSplitter* splitter : splittersOf (&channel))
			     splitter->setMetering (true);
	     }, true},
	    {"automation running", kSignal, [] (KPXPreviewAudioChannel& channel) { channel.setAutomationActive (true); }},
	    {"automation stopped", kSignal, [] (KPXPreviewAudioChannel& channel) { channel.setAutomationActive (false); },
	     true},
	};
	struct Run
	{
		std::vector<float> left, right, peaks;
		std::vector<int64> counts;
		int64 handed = 0, handedSignal = 0, signalBlocks = 0, handedSteps = 0;
	};
	// handed: the form on; stepped: the record's step runs the channel's
	// block itself (else the unit's block hands it over).
	auto run = [&] (bool handed, bool stepped) {
		Run out;
		KpxProcessChannel::setHandedBlocks (handed);
		KpxProcessChannel::setHandedSteps (stepped);
		Rig rig (kTracks, 1 << 14, 1 << 14, kBlock, sample);
		EXPECT_EQ (int32 (rig.channels.size ()), kTracks);
		CmObject owner;
		Feed feed;
		KPXPreviewAudioChannel* preview = rig.mixer->startPreview (&owner, false);
		EXPECT_TRUE (preview);
		if (!preview)
			return out;
		preview->setFeed (&feed);
		KpxProcessChannel* process = preview->getProcessChannel ();
		std::vector<KPXChannel*> channels {preview, rig.mixer->getOutputChannel (0)};
		meterChannels (channels, true);
		rig.root->resumeAllPending ();
		rig.step (2);
		for (const Step& step : steps)
		{
			SCOPED_TRACE (step.what);
			step.apply (*preview);
			rig.root->resumeAllPending ();
			feed.kind = step.kind;
			for (int32 b = 0; b < kBlocks; b++)
			{
				meterChannels (channels, false);
				const int64 handedBefore = process->countHandedBlocks ();
				rig.step (1);
				const bool steadySignal = step.steady && b >= 2;
				out.signalBlocks += steadySignal ? 1 : 0;
				out.handedSignal += steadySignal && process->countHandedBlocks () > handedBefore ? 1 : 0;
				const float* left = rig.driver.getOutputBuffer (0);
				const float* right = rig.driver.getOutputBuffer (1);
				out.left.insert (out.left.end (), left, left + kBlock);
				out.right.insert (out.right.end (), right, right + kBlock);
				appendPeaks (channels, out.peaks);
			}
		}
		auto* device = FCast<KpxCtrlInternalEffect> (preview->getPannerDevice ());
		out.counts = {device ? device->countSettledBlocks () : -1,
		              device ? device->countNonFiniteBlocks () : -1,
		              process->countRestingBlocks (),
		              process->countLeanBlocks (),
		              process->countMainOutputBlocks (),
		              process->countScaledBlocks (),
		              preview->countFedBlocks ()};
		out.handed = process->countHandedBlocks ();
		out.handedSteps = process->countHandedSteps ();
		preview->setFeed (nullptr);
		rig.mixer->stopPreview (&owner);
		KpxProcessChannel::setHandedBlocks (true);
		KpxProcessChannel::setHandedSteps (true);
		return out;
	};
	const Run generic = run (false, true);
	EXPECT_TRUE (inserted) << "the insert slot took a plug-in";
	EXPECT_EQ (generic.handed, 0);
	ASSERT_GE (generic.counts.size (), size_t (2));
	EXPECT_GT (generic.counts[1], 0) << "the panner cleared the blocks that were not finite";
	EXPECT_GT (*std::max_element (generic.left.begin (), generic.left.end ()), 0.1f);
	const struct
	{
		const char* what;
		bool stepped;
	} paths[] = {{"the unit's block hands it over", false}, {"the record's step runs the block", true}};
	for (const auto& path : paths)
	{
		SCOPED_TRACE (path.what);
		const Run handed = run (true, path.stepped);
		// The steady blocks of a signal at rest (but the first after a
		// move, which arms the form again, and the one after that) are
		// handed over; with the step on, every one of them by the step.
		EXPECT_GT (handed.handed, int64 (steps.size ()));
		EXPECT_EQ (handed.handedSignal, handed.signalBlocks) << "every steady block of a signal at rest";
		EXPECT_EQ (handed.handedSteps, path.stepped ? handed.handed : 0);
		EXPECT_EQ (generic.counts, handed.counts) << "the panner's settled and cleared blocks, the channel's counts";
		ASSERT_EQ (generic.left.size (), handed.left.size ());
		const int64 leftAt = firstDifference (generic.left, handed.left);
		EXPECT_EQ (leftAt, -1) << "left output, block " << leftAt / kBlock;
		const int64 rightAt = firstDifference (generic.right, handed.right);
		EXPECT_EQ (rightAt, -1) << "right output, block " << rightAt / kBlock;
		const int64 peakAt = firstDifference (generic.peaks, handed.peaks);
		EXPECT_EQ (peakAt, -1) << "meters: " << (peakAt >= 0 ? generic.peaks[size_t (peakAt)] : 0.f) << " against "
		                       << (peakAt >= 0 ? handed.peaks[size_t (peakAt)] : 0.f);
	}
}

// The bus's pass through the panners (the program's own channels: mono
// tracks into the stereo bus, each through the panner on its main output):
// the frames-leased records' blocks are checked side by side, each panner's
// gains held or passed by its device before anything is written, then
// mixed in groups of the same routes and scaling (each record's fader
// product times its two gains). Against each record mixing on its own,
// through scripts: settled (pans spread, faders at unity and off it), a pan
// moving over its ramp twice, the project's pan law changed twice, a loop,
// and blocks of 44 frames across the ring's end. A track falls silent for a
// stretch (its silent blocks through the gains), one carries non-numbers
// and infinities in some blocks and another a sample whose fader product
// overflows (their devices clear them: the channel's block, also where a
// group of the steady pass has taken records before it). The
// outputs and every meter are the same bit for bit, and so are the blocks
// mixed, silent and held channel by channel and each device's settled
// blocks; most blocks go through the pass and most of those through
// groups (settled, every block of the plain tracks: twelve records go
// pass after pass); nothing on the audio thread allocates or locks. The
// pass runs with its steady pass (the records whose panners hold their
// gains, most blocks once settled) and without it.
TEST_F (CtrlPannerTest, TheBusPassThroughPannersGivesEachRecordsBlocksBitForBit)
{
	constexpr int32 kTracks = 12, kBlocks = 60, kFrames = 1 << 13;
	using Rig = EngineTest::PlayingTracksRig;
	enum Script
	{
		kSettled,
		kPanMoving,
		kPanLaw,
		kLoop,
		kAcross,
		kAutomation
	};
	struct Case
	{
		const char* name;
		Script script;
		int32 block;
		int32 shift;
	};
	const Case cases[] = {{"settled", kSettled, 64, 0},
	                      {"a pan moving", kPanMoving, 64, 0},
	                      {"the pan law changed", kPanLaw, 64, 0},
	                      {"a loop", kLoop, 64, 0},
	                      {"blocks of 44 across the ring's end", kAcross, 44, 4 * 44 + 5},
	                      {"a loop of blocks of 136", kLoop, 136, 0},
	                      {"automation starting and ending mid-run", kAutomation, 64, 0}};
	// The pan of track 6 automated from block 20 to 40 (its device's full
	// block while the transport plays; nothing to read, so the pan stays):
	// its record leaves the steady run there and arms in it again after.
	struct Reader : IKpxAutomationReader
	{
		int32 countAutomatedTags () override { return 1; }
		int32 getAutomatedTag (int32) override
		{
			return int32 (KpxCtrlEffect::kFirstPluginTag) + int32 (Kpx::KpxPlugPanner::kPanId);
		}
		int32 readPoints (int32, double, double, KpxAutomationPoint*, int32) override { return -1; }
	} reader;
	auto sample = [] (int32 track, int32 frame) {
		if (track == 4 && frame >= 15 * 64 && frame < 27 * 64 + 9)
			return 0.f;
		if (track == 5 && frame % 701 == 13)
			return std::numeric_limits<float>::quiet_NaN ();
		// An infinity (the largest magnitude's bits, not above them), and a
		// finite sample whose fader product (gain 1.3) is not.
		if (track == 5 && frame % 577 == 300)
			return -std::numeric_limits<float>::infinity ();
		if (track == 9 && frame % 911 == 500)
			return 3e38f;
		// A denormal as the last sample of a 64-frame block now and then
		// (the block is then the channel's, which changes it).
		if (track == 7 && frame % 1280 == 7 * 64 + 63)
			return 1e-40f;
		return float (std::sin (frame * 0.0027 * (track + 1)) * 0.3);
	};
	const int32 meterAt[] = {KpxProcessChannel::kOutputMeter, KpxProcessChannel::kPostFaderMeter,
	                         KpxProcessChannel::kInputMeter};
	struct Run
	{
		std::vector<float> left, right, peaks;
		std::vector<int64> mixed, silent, held, settled, trackPassed;
		int64 passed = 0, grouped = 0, framesLeased = 0, lost = 0, steady = 0;
	};
	auto run = [&] (const Case& c, bool pass, bool steady) {
		Run out;
		KpxMixRecord::setBusPasses (pass);
		KpxMixRecord::setSteadyPasses (steady);
		const int64 steadyBefore = KpxMixRecord::countSteadyBlocks ();
		{
			Rig rig (kTracks, kFrames, kFrames + 64, c.block, sample);
			EXPECT_EQ (int32 (rig.channels.size ()), kTracks);
			auto pan = [&rig] (int32 t, float at) {
				rig.channels[size_t (t)]->getValueByPath ("panner:panX")->setNormalizedAndNotify (at, true);
			};
			for (int32 t = 0; t < kTracks; t++)
			{
				pan (t, 0.1f + 0.16f * float (t));
				// Three tracks at unity, the others off it: groups end there.
				rig.channels[size_t (t)]->getVolumeValue ().setGain (t < 3 ? 1.f : 0.4f + 0.1f * float (t));
				rig.channels[size_t (t)]->getProcessChannel ()->setMeterPosition (meterAt[t % 3]);
				if (c.shift > 0)
				{
					rig.channels[size_t (t)]->getTimeBuffer ().fill (c.shift, kFrames);
					rig.channels[size_t (t)]->getTimeBuffer ().fill (0, c.shift);
				}
			}
			rig.root->resumeAllPending ();
			rig.step (8);
			auto locate = [&rig] (int64 to) {
				rig.timer->setReference (double (rig.driver.getDevicePosition ()) / Rig::kRate, double (to) / Rig::kRate);
			};
			locate (0);
			for (KPXAudioChannel* channel : rig.channels)
				channel->getProcessChannel ()->getMeterSplitter ()->resetPeaks ();
			if (pass && EngineTest::hasAllocationTrap ())
				EngineTest::resetTrappedAllocations ();
			if (pass && EngineTest::hasLockProbe ())
				EngineTest::resetRealtimeLockCalls ();
			for (int32 b = 0; b < kBlocks; b++)
			{
				if (c.script == kPanMoving && b == 15)
					pan (2, 0.9f);
				if (c.script == kPanMoving && b == 35)
					pan (4, 0.02f);
				if (c.script == kPanLaw && (b == 20 || b == 40))
					rig.mixer->setPanLawMode (b == 20 ? 0 : 4);
				if (c.script == kLoop && b > 0 && b % 9 == 0)
					locate (11 * c.block + 13);
				if (c.script == kAutomation && (b == 20 || b == 40))
					if (auto* device = FCast<KpxCtrlInternalEffect> (rig.channels[6]->getPannerDevice ()))
					{
						device->setAutomationReader (b == 20 ? &reader : nullptr);
						device->setTransportPlaying (b == 20);
					}
				rig.root->resumeAllPending ();
				rig.step (1);
				out.left.insert (out.left.end (), rig.driver.getOutputBuffer (0), rig.driver.getOutputBuffer (0) + c.block);
				out.right.insert (out.right.end (), rig.driver.getOutputBuffer (1),
				                  rig.driver.getOutputBuffer (1) + c.block);
				// Each block's peaks alone in the first half; in the second
				// the meters hold four blocks' between resets (the steady
				// pass leaves a meter alone where it already holds the
				// block's peak, so a reset must bring its next raise back).
				const bool reset = b < kBlocks / 2 || b % 4 == 3;
				for (KPXAudioChannel* channel : rig.channels)
				{
					KpxOpChannelVuSplitter* meter = channel->getProcessChannel ()->getMeterSplitter ();
					for (int32 ch = 0; ch < meter->getInputChannels (); ch++)
						out.peaks.push_back (meter->getPeak (ch));
					if (reset)
						meter->resetPeaks ();
				}
			}
			if (pass && EngineTest::hasAllocationTrap ())
			{
				EXPECT_EQ (EngineTest::countTrappedAllocations (), 0);
			}
			if (pass && EngineTest::hasLockProbe ())
			{
				EXPECT_EQ (EngineTest::countRealtimeLockCalls (), 0);
			}
			for (KPXAudioChannel* channel : rig.channels)
			{
				KpxProcessChannel* process = channel->getProcessChannel ();
				out.mixed.push_back (process->countMixedBlocks ());
				out.silent.push_back (process->countSilentMixedBlocks ());
				out.held.push_back (process->countHeldBlocks ());
				out.passed += process->countPassMixedBlocks ();
				out.trackPassed.push_back (process->countPassMixedBlocks ());
				out.grouped += process->countGroupedMixedBlocks ();
				out.framesLeased += process->countFramesLeasedMixedBlocks ();
				auto* device = FCast<KpxCtrlInternalEffect> (channel->getPannerDevice ());
				out.settled.push_back (device ? device->countSettledBlocks () : -1);
			}
			out.lost = rig.lostFrames ();
		}
		out.steady = KpxMixRecord::countSteadyBlocks () - steadyBefore;
		KpxMixRecord::setBusPasses (true);
		KpxMixRecord::setSteadyPasses (true);
		return out;
	};
	Run settled;
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		const Run own = run (c, false, false);
		const Run plain = run (c, true, false);
		const Run passed = run (c, true, true);
		EXPECT_EQ (own.steady, 0);
		EXPECT_EQ (plain.steady, 0);
		EXPECT_GT (passed.steady, passed.passed / 2) << "most blocks of the pass in the steady pass";
		EXPECT_EQ (passed.passed, plain.passed);
		EXPECT_EQ (passed.grouped, plain.grouped);
		EXPECT_EQ (passed.held, plain.held);
		EXPECT_EQ (passed.settled, plain.settled);
		EXPECT_EQ (firstDifference (plain.left, passed.left), -1) << "left output, the bus's pass alone";
		EXPECT_EQ (firstDifference (plain.right, passed.right), -1) << "right output, the bus's pass alone";
		EXPECT_EQ (firstDifference (plain.peaks, passed.peaks), -1) << "meters, the bus's pass alone";
		if (c.script == kSettled)
		{
			settled = passed;
			// Settled, every block of the plain tracks in the pass (twelve
			// records: pass after pass).
			for (int32 t = 0; t < kTracks; t++)
				if (t != 4 && t != 5 && t != 7 && t != 9)
				{
					EXPECT_GE (passed.trackPassed[size_t (t)], kBlocks) << "track " << t;
				}
		}
		EXPECT_EQ (own.passed, 0);
		EXPECT_EQ (own.grouped, 0);
		EXPECT_GT (passed.passed, int64 (kBlocks * kTracks / 2)) << "most blocks in the pass";
		EXPECT_GT (passed.grouped, passed.passed / 2) << "most of them in groups";
		EXPECT_EQ (passed.framesLeased, own.framesLeased);
		EXPECT_EQ (passed.lost, 0);
		EXPECT_EQ (own.lost, 0);
		EXPECT_EQ (passed.mixed, own.mixed) << "blocks mixed, channel by channel";
		EXPECT_EQ (passed.silent, own.silent) << "silent blocks mixed, channel by channel";
		EXPECT_EQ (passed.held, own.held) << "blocks mixed through held gains, channel by channel";
		EXPECT_EQ (passed.settled, own.settled) << "each device's settled blocks";
		EXPECT_EQ (firstDifference (own.left, passed.left), -1) << "left output";
		EXPECT_EQ (firstDifference (own.right, passed.right), -1) << "right output";
		EXPECT_EQ (firstDifference (own.peaks, passed.peaks), -1) << "meters";
		EXPECT_GT (*std::max_element (passed.left.begin (), passed.left.end ()), 0.1f);
		EXPECT_GT (*std::max_element (passed.right.begin (), passed.right.end ()), 0.1f);
		if (c.script == kAutomation)
		{
			// The automated blocks were the device's full ones.
			EXPECT_LT (passed.settled[6], settled.settled[6]) << "track 6's automated blocks";
			EXPECT_GE (passed.settled[6], settled.settled[6] - 24) << "track 6 settled again after";
		}
		if (c.script == kPanMoving || c.script == kPanLaw)
		{
			// Heard from the block of the change on, not before.
			const int64 at = firstDifference (settled.left, passed.left);
			EXPECT_GE (at, (c.script == kPanMoving ? 15 : 20) * c.block) << "the change is heard at its block";
			EXPECT_NE (at, -1) << "the change is heard";
		}
	}
}

// The steady pass counts the blocks it mixes through a panner's held gains
// on the record's own line, a tally the panner's operator links and adds
// in. The tally's blocks stay the device's when the link is cut: the
// panner taken off the channel's main output and put back, and the
// channel removed while its device lives on (the operator then reads no
// tally of a record gone). Each device's settled blocks, the outputs and
// the meters against the records off, the channel's own blocks.
TEST_F (CtrlPannerTest, TheSteadyPassesHeldBlocksStayTheDevicesWhenThePannerOrChannelGoes)
{
	constexpr int32 kTracks = 12, kBlocks = 40, kBlock = 64, kFrames = 1 << 13, kAt = 20, kTrack = 5;
	using Rig = EngineTest::PlayingTracksRig;
	enum Script
	{
		kPannerOutAndBack,
		kChannelRemoved
	};
	const struct
	{
		const char* name;
		Script script;
	} cases[] = {{"the panner taken out and put back", kPannerOutAndBack}, {"the channel removed", kChannelRemoved}};
	auto sample = [] (int32 track, int32 frame) { return float (std::sin (frame * 0.0031 * (track + 1)) * 0.3); };
	struct Run
	{
		std::vector<float> left, right, peaks;
		std::vector<int64> settled;
		int64 steady = 0, held = 0;
	};
	auto run = [&] (Script script, bool records) {
		Run out;
		const int64 steadyBefore = KpxMixRecord::countSteadyBlocks ();
		{
			Rig rig (kTracks, kFrames, kFrames + 64, kBlock, sample);
			EXPECT_EQ (int32 (rig.channels.size ()), kTracks);
			rig.root->setCompactSteps (records);
			for (int32 t = 0; t < kTracks; t++)
				rig.channels[size_t (t)]->getValueByPath ("panner:panX")->setNormalizedAndNotify (0.2f + 0.05f * float (t),
				                                                                              true);
			rig.root->resumeAllPending ();
			std::vector<IPtr<KpxCtrlInternalEffect>> devices;
			for (KPXAudioChannel* channel : rig.channels)
				devices.push_back (sharePtr (FCast<KpxCtrlInternalEffect> (channel->getPannerDevice ())));
			IPtr<KpxOperator> panner;
			for (int32 b = 0; b < kBlocks; b++)
			{
				KPXAudioChannel* const channel = rig.channels[size_t (kTrack)];
				if (b == kAt && script == kPannerOutAndBack)
				{
					out.held += channel->getProcessChannel ()->countHeldBlocks ();
					panner = sharePtr (channel->getProcessChannel ()->getMainOutputOperator ());
					channel->getProcessChannel ()->setMainOutputOperator (nullptr);
				}
				if (b == kAt + 2 && panner)
					channel->getProcessChannel ()->setMainOutputOperator (panner.get ());
				if (b == kAt && script == kChannelRemoved)
				{
					out.held += channel->getProcessChannel ()->countHeldBlocks ();
					channel->setPlaylist (nullptr);
					rig.mixer->removeChannel (channel);
					rig.channels.erase (rig.channels.begin () + kTrack);
				}
				rig.root->resumeAllPending ();
				rig.step (1);
				out.left.insert (out.left.end (), rig.driver.getOutputBuffer (0), rig.driver.getOutputBuffer (0) + kBlock);
				out.right.insert (out.right.end (), rig.driver.getOutputBuffer (1),
				                  rig.driver.getOutputBuffer (1) + kBlock);
				for (KPXAudioChannel* playing : rig.channels)
				{
					KpxOpChannelVuSplitter* meter = playing->getProcessChannel ()->getMeterSplitter ();
					for (int32 ch = 0; ch < meter->getInputChannels (); ch++)
						out.peaks.push_back (meter->getPeak (ch));
					meter->resetPeaks ();
				}
			}
			for (KPXAudioChannel* channel : rig.channels)
				out.held += channel->getProcessChannel ()->countHeldBlocks ();
			for (const IPtr<KpxCtrlInternalEffect>& device : devices)
				out.settled.push_back (device ? device->countSettledBlocks () : -1);
			rig.root->setCompactSteps (true);
		}
		out.steady = KpxMixRecord::countSteadyBlocks () - steadyBefore;
		return out;
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		const Run own = run (c.script, false);
		const Run mixed = run (c.script, true);
		EXPECT_EQ (own.steady, 0);
		EXPECT_EQ (own.held, 0);
		EXPECT_GT (mixed.steady, int64 (kBlocks * (kTracks - 1) / 2)) << "most blocks in the steady pass";
		EXPECT_GT (mixed.held, int64 (kBlocks * (kTracks - 1) / 2)) << "most of them through held gains";
		EXPECT_GT (own.settled[size_t (kTrack)], int64 (kAt / 2)) << "the panner's device ran its settled blocks";
		EXPECT_EQ (own.settled, mixed.settled) << "each device's settled blocks, the tallied ones counted";
		EXPECT_EQ (firstDifference (own.left, mixed.left), -1) << "left output";
		EXPECT_EQ (firstDifference (own.right, mixed.right), -1) << "right output";
		EXPECT_EQ (firstDifference (own.peaks, mixed.peaks), -1) << "meters";
		EXPECT_GT (*std::max_element (own.left.begin (), own.left.end ()), 0.1f);
	}
}

// A project's armed tracks nobody hears, through their panners: their
// silent blocks mix on silence leases with the panners' gains held, reading
// the tracks, the time buffers and the panners again only after another
// thread handed something over. Every change (the table of moves, then
// monitoring switched on and off, a take loaded under a track's silence,
// the play mode suspended and back) comes at the block it comes at with
// every silent block read from its time buffer: the outputs (each zero's
// sign), the meters and each device's settled blocks are the same, and
// nothing on the audio thread allocates or locks.
TEST_F (CtrlPannerTest, SilentTracksOnLeasesTakeEveryChangeAtItsBlockThroughThePanners)
{
	constexpr int32 kTracks = 4, kBlocks = 6, kBlock = 64, kFrames = 1 << 14;
	using Rig = EngineTest::PlayingTracksRig;
	std::vector<PanMove> moves = panMoves (kTracks);
	moves.push_back ({"monitoring on", [] (Rig& rig) { rig.channels[1]->setInputMonitoring (2); }});
	moves.push_back ({"monitoring off", [] (Rig& rig) { rig.channels[1]->setInputMonitoring (0); }});
	moves.push_back ({"a take loaded under the silence", [] (Rig& rig) {
		                  auto* samples = reinterpret_cast<float*> (rig.streams[3]->data.data ());
		                  const int32 from = int32 (rig.driver.getDevicePosition ()) + 2 * kBlock + 9;
		                  for (int32 f = from; f < kFrames; f++)
			                  samples[f] = float (std::sin (f * 0.011) * 0.4);
		                  rig.channels[3]->getTimeBuffer ().fill (0, kFrames);
	                  }});
	moves.push_back ({"suspended", [] (Rig& rig) { rig.channels[2]->setPlayMode (2); }});
	moves.push_back ({"playing again", [] (Rig& rig) { rig.channels[2]->setPlayMode (0); }});
	struct Run
	{
		std::vector<float> left, right, peaks;
		std::vector<int64> settled;
		int64 leased = 0, held = 0;
	};
	auto run = [&] (bool leases) {
		Run out;
		KpxMixRecord::setSilenceLeases (leases);
		{
			Rig rig (kTracks, kFrames, kFrames, kBlock, [] (int32, int32) { return 0.f; });
			EXPECT_EQ (int32 (rig.channels.size ()), kTracks);
			rig.step (4);
			if (EngineTest::hasAllocationTrap ())
				EngineTest::resetTrappedAllocations ();
			if (EngineTest::hasLockProbe ())
				EngineTest::resetRealtimeLockCalls ();
			for (const PanMove& move : moves)
			{
				move.apply (rig);
				rig.root->resumeAllPending ();
				for (int32 b = 0; b < kBlocks; b++)
				{
					rig.step (1);
					out.left.insert (out.left.end (), rig.driver.getOutputBuffer (0), rig.driver.getOutputBuffer (0) + kBlock);
					out.right.insert (out.right.end (), rig.driver.getOutputBuffer (1),
					                  rig.driver.getOutputBuffer (1) + kBlock);
					for (KPXAudioChannel* channel : rig.channels)
					{
						KpxOpChannelVuSplitter* meter = channel->getProcessChannel ()->getMeterSplitter ();
						for (int32 c = 0; c < meter->getInputChannels (); c++)
							out.peaks.push_back (meter->getPeak (c));
						meter->resetPeaks ();
					}
				}
				for (KPXAudioChannel* channel : rig.channels)
				{
					auto* device = FCast<KpxCtrlInternalEffect> (channel->getPannerDevice ());
					out.settled.push_back (device ? device->countSettledBlocks () : -1);
				}
			}
			if (EngineTest::hasAllocationTrap ())
			{
				EXPECT_EQ (EngineTest::countTrappedAllocations (), 0);
			}
			if (EngineTest::hasLockProbe ())
			{
				EXPECT_EQ (EngineTest::countRealtimeLockCalls (), 0);
			}
			for (KPXAudioChannel* channel : rig.channels)
			{
				out.leased += channel->getProcessChannel ()->countLeasedMixedBlocks ();
				out.held += channel->getProcessChannel ()->countHeldBlocks ();
			}
		}
		KpxMixRecord::setSilenceLeases (true);
		return out;
	};
	const Run read = run (false);
	const Run leased = run (true);
	EXPECT_EQ (read.leased, 0);
	// Most blocks on a lease (the first after each change reads its block
	// and leases anew), their gains held.
	const int64 blocks = int64 (moves.size ()) * kBlocks * kTracks;
	EXPECT_GT (leased.leased, blocks / 2);
	EXPECT_GT (leased.held, blocks / 2);
	EXPECT_EQ (read.settled, leased.settled) << "each device's settled blocks after each change";
	auto same = [] (const std::vector<float>& a, const std::vector<float>& b) {
		return a.size () == b.size () && std::memcmp (a.data (), b.data (), a.size () * sizeof (float)) == 0;
	};
	EXPECT_TRUE (same (read.left, leased.left)) << "left output";
	EXPECT_TRUE (same (read.right, leased.right)) << "right output";
	EXPECT_TRUE (same (read.peaks, leased.peaks)) << "meters";
	// The loaded take and the input monitored reach the output.
	EXPECT_GT (*std::max_element (leased.left.begin (), leased.left.end ()), 0.1f);
}

// A settled block whose mono input is one zero throughout (an idle track's
// send) is filled without the loop and without the look for infinities:
// it must write what the full block writes bit for bit, the sign of every
// zero included (a -0 input, the sine law's hard pan whose far gain is a
// tiny negative number), and count what it counts. Inputs off that zero
// (a -0 among +0, a sample of signal, a NaN) take the settled loop; the
// table fails on any sample the short way writes differently.
TEST_F (CtrlPannerTest, ASettledBlockOfOneZeroWritesWhatTheFullBlockWrites)
{
	struct Setting
	{
		int32 law;
		float pan;
		bool bypass;
	};
	const Setting settings[] = {{0, 0.f, false}, {0, 0.5f, false}, {0, 1.f, false}, {4, 0.f, false},
	                            {4, 0.5f, false}, {4, 1.f, false}, {2, 0.f, true},  {4, 1.f, true}};
	struct Input
	{
		const char* name;
		float fill;
		int32 at; // -1: none
		float value;
	};
	const Input inputs[] = {{"+0", 0.f, -1, 0.f},          {"-0", -0.f, -1, 0.f},
	                        {"+0, one -0", 0.f, 37, -0.f}, {"-0, one +0", -0.f, 63, 0.f},
	                        {"+0, one sample", 0.f, 63, 0.25f}, {"+0, a NaN", 0.f, 5, NAN},
	                        {"a NaN first", 0.f, 0, NAN}, {"+0, an infinity", 0.f, 20, INFINITY}};
	auto bits = [] (const std::vector<float>& c) {
		std::vector<uint32> out (c.size ());
		std::memcpy (out.data (), c.data (), c.size () * sizeof (float));
		return out;
	};
	bool sawNegativeZero = false;
	for (const Setting& s : settings)
	{
		auto panner = make ();
		arrange (*panner, 1, 2);
		ASSERT_TRUE (panner->prepare (CtrlPannerBlock::kFrames, 48000.0));
		panner->setModeValue (s.law);
		panner->getValueByPath ("panX")->setNormalizedAndNotify (s.pan, true);
		if (s.bypass)
			panner->getValueByPath ("bypass")->setNormalizedAndNotify (1.f, true);
		for (int32 k = 0; k < 3; k++)
		{
			CtrlPannerBlock warm ({0.5f}, 2); // the edits taken, the ramp run out
			warm.run (*panner);
		}
		for (const Input& in : inputs)
		{
			SCOPED_TRACE (testing::Message () << "law " << s.law << " pan " << s.pan << " bypass " << s.bypass
			                                  << " input " << in.name);
			CtrlPannerBlock full ({in.fill}, 2), quick ({in.fill}, 2);
			if (in.at >= 0)
				full.in[0][size_t (in.at)] = quick.in[0][size_t (in.at)] = in.value;
			const int64 nonFinite = panner->countNonFiniteBlocks ();
			full.run (*panner);
			const int64 fullNonFinite = panner->countNonFiniteBlocks () - nonFinite;
			const int64 settled = panner->countSettledBlocks ();
			ASSERT_TRUE (panner->processSettledBuffers (CtrlPannerBlock::kFrames, quick.inTable.data (), 1,
			                                            quick.outTable.data (), 2, false));
			EXPECT_EQ (panner->countSettledBlocks (), settled + 1);
			EXPECT_EQ (panner->countNonFiniteBlocks () - nonFinite - fullNonFinite, fullNonFinite);
			for (size_t c = 0; c < 2; c++)
			{
				EXPECT_EQ (bits (quick.out[c]), bits (full.out[c])) << "output " << c;
				if (in.fill == 0.f && !std::signbit (in.fill) && in.at < 0 && std::signbit (full.out[c][0]))
					sawNegativeZero = true;
			}
		}
	}
	EXPECT_TRUE (sawNegativeZero); // the table reaches a negative gain on a +0 input
}

namespace {

/** What a silent channel's send played through its panner, block after
 * block: both outputs of the send's panner, bit for bit. */
std::vector<uint32> sendPannerBlocks (bool marks, float pan, int64& taken)
{
	// The input: the counter, then blocks of +0, -0 and a level under the
	// channel's silence threshold (each cleared to +0 by the channel),
	// the counter again (its first sample +0 in one block: a signal, no
	// mark), +0 again.
	struct Blocks
	{
		int32 next = 0;
		static void shape (void* context, float* const* inputs, int32, int32 frames, int64)
		{
			const int32 b = static_cast<Blocks*> (context)->next++;
			if (b == 15)
				inputs[0][0] = 0.f;
			if (b < 4 || (b >= 14 && b < 17))
				return;
			const float fill = b < 8 ? 0.f : b < 11 ? -0.f : b < 14 ? 1e-12f : 0.f;
			std::fill (inputs[0], inputs[0] + frames, fill);
		}
	};
	const bool before = KpxKnownZero::hasMarks ();
	KpxKnownZero::setMarks (marks);
	std::vector<uint32> played;
	{
		CtrlPannerTapRig taps;
		EngineTest::DrivenRoot& rig = taps.rig;
		PannerTest::ChannelRig& graph = taps.graph;
		ASlot* send = graph.owner->getSendFolder ()->getSlot (0);
		EXPECT_NE (send, nullptr);
		if (send)
		{
			send->setOn (true);
			send->changed (ASlotChange::kSwitchedOn);
			send->setLevel (0.5f);
			send->changed (ASlotChange::kLevel);
			graph.routeTap (2);
			auto* panner = FCast<KpxCtrlPanner> (graph.owner->getTapPannerDevice (KpxProcessChannel::kSendPanner, 0));
			KpxOperator* op = graph.channel->getTapPanner (KpxProcessChannel::kSendPanner, 0);
			EXPECT_NE (panner, nullptr);
			EXPECT_NE (op, nullptr);
			if (panner && op)
			{
				graph.owner->setPanLawMode (0);
				panner->getValueByPath ("panX")->setNormalizedAndNotify (pan, true);
				rig.step (6); // the pan taken, the glides run out
				Blocks blocks;
				rig.driver.setInputShaper (&Blocks::shape, &blocks);
				const int64 takenBefore = KpxKnownZero::countTaken ();
				for (int32 b = 0; b < 20; b++)
				{
					graph.stepCleared ();
					float* const* out = op->getOutputs (0);
					for (int32 c = 0; out && c < 2 && out[c]; c++)
					{
						const size_t at = played.size ();
						played.resize (at + size_t (rig.driver.getBlockSize ()));
						std::memcpy (&played[at], out[c], sizeof (float) * size_t (rig.driver.getBlockSize ()));
					}
				}
				taken = KpxKnownZero::countTaken () - takenBefore;
				rig.driver.setInputShaper (nullptr, nullptr);
			}
		}
	}
	KpxKnownZero::setMarks (before);
	return played;
}

} // namespace

// A silent channel's send into a stereo bus: the channel clears its
// source and passes it at unity into its post splitter, whose tap marks
// its +0 block around the send's patcher, so the send's panner takes the
// settled block of one zero without looking at the samples. Bit for bit
// what the panner writes with every block looked at, whatever came in
// (+0, -0, a level under the threshold) and wherever the pan stands
// (the sine law's hard pan writes -0 on its far side).
TEST_F (CtrlPannerTest, ASendOfAClearedSilentBlockTakesTheMarkWithTheLooksBits)
{
	for (float pan : {0.5f, 0.f, 1.f})
	{
		SCOPED_TRACE (testing::Message () << "pan " << pan);
		int64 marked = 0, looked = 0;
		const std::vector<uint32> withMarks = sendPannerBlocks (true, pan, marked);
		const std::vector<uint32> withLooks = sendPannerBlocks (false, pan, looked);
		EXPECT_EQ (looked, 0);
		EXPECT_GE (marked, 10) << "most of the 13 silent blocks";
		EXPECT_EQ (withMarks.size (), size_t (2 * 20 * 64));
		EXPECT_TRUE (withMarks == withLooks);
	}
}

// The device runs the settled block only while nothing waits for the
// plug-in: a queued host edit, an automated parameter while the transport
// plays, a silent input, the switch off or the processing stopped take the
// full block (nothing written); a reader without automated parameters or a
// stopped transport leave it settled. A settled block at the gains of the
// full one gives its samples, and infinities in it are cleared and counted
// as the full block's are.
TEST_F (CtrlPannerTest, TheDeviceRunsTheSettledBlockOnlyWithNothingToHandOver)
{
	struct Reader : IKpxAutomationReader
	{
		std::vector<int32> tags;
		int32 countAutomatedTags () override { return int32 (tags.size ()); }
		int32 getAutomatedTag (int32 index) override { return tags[size_t (index)]; }
		int32 readPoints (int32, double, double, KpxAutomationPoint*, int32) override { return -1; }
	} reader;
	auto panner = make ();
	arrange (*panner, 1, 2);
	ASSERT_TRUE (panner->prepare (CtrlPannerBlock::kFrames, 48000.0));
	auto settled = [&] (CtrlPannerBlock& block, bool silent = false) {
		return panner->processSettledBuffers (CtrlPannerBlock::kFrames, block.inTable.data (), 1,
		                                      block.outTable.data (), 2, silent);
	};
	auto untouched = [] (const CtrlPannerBlock& block) {
		return std::all_of (block.out.begin (), block.out.end (),
		                    [] (const std::vector<float>& c) { return std::count (c.begin (), c.end (), 9.f) == 64; });
	};
	CtrlPannerBlock warm ({0.5f}, 2);
	warm.run (*panner); // the full block after the set-up settles the gains
	CtrlPannerBlock first ({0.5f}, 2);
	ASSERT_TRUE (settled (first));
	EXPECT_EQ (first.out, warm.out);
	CtrlPannerBlock silent ({0.5f}, 2);
	EXPECT_FALSE (settled (silent, true));
	EXPECT_TRUE (untouched (silent));

	// A host edit goes to the plug-in in a full block; settled after it, at
	// its gains (hard left: nothing on the right).
	panner->getValueByPath ("panX")->setNormalizedAndNotify (0.f, true);
	CtrlPannerBlock edited ({0.5f}, 2);
	EXPECT_FALSE (settled (edited));
	EXPECT_TRUE (untouched (edited));
	edited.run (*panner);
	CtrlPannerBlock left ({0.5f}, 2);
	ASSERT_TRUE (settled (left));
	EXPECT_EQ (left.out[0][40], 0.5f);
	EXPECT_EQ (left.out[1][40], 0.f);

	// Automation: only an automated parameter read while playing (or asked
	// for) needs the full block.
	panner->setAutomationReader (&reader);
	panner->setTransportPlaying (true);
	CtrlPannerBlock noTags ({0.5f}, 2);
	EXPECT_TRUE (settled (noTags));
	reader.tags = {int32 (KpxCtrlEffect::kFirstPluginTag) + int32 (Kpx::KpxPlugPanner::kPanId)};
	CtrlPannerBlock automated ({0.5f}, 2);
	EXPECT_FALSE (settled (automated));
	panner->setTransportPlaying (false);
	CtrlPannerBlock stopped ({0.5f}, 2);
	EXPECT_TRUE (settled (stopped));
	panner->setAutomationReader (nullptr);

	// Infinities: cleared on every side they reach, counted once.
	const int64 nonFinite = panner->countNonFiniteBlocks ();
	CtrlPannerBlock infinite ({INFINITY}, 2);
	ASSERT_TRUE (settled (infinite));
	for (const auto& channel : infinite.out)
		EXPECT_EQ (std::count (channel.begin (), channel.end (), 0.f), 64);
	EXPECT_EQ (panner->countNonFiniteBlocks (), nonFinite + 1);

	// The switch, and a device that stopped processing.
	const int64 blocks = panner->countSettledBlocks ();
	EXPECT_EQ (blocks, 5);
	KpxCtrlInternalEffect::setSettledBlocks (false);
	CtrlPannerBlock off ({0.5f}, 2);
	EXPECT_FALSE (settled (off));
	KpxCtrlInternalEffect::setSettledBlocks (true);
	panner->stopProcessing ();
	CtrlPannerBlock stoppedDevice ({0.5f}, 2);
	EXPECT_FALSE (settled (stoppedDevice));
	EXPECT_TRUE (untouched (stoppedDevice));
	EXPECT_EQ (panner->countSettledBlocks (), blocks);
}
