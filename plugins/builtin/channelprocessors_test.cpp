// Our module of channel processors (plugins/channelfx/) hosted by the
// channel's devices: real processing under the class IDs the devices host.
#include "plugins/builtin/kpxchannelstage.h"
#include "plugins/builtin/kpxctrleq.h"
#include "plugins/builtin/kpxctrlinputfilter.h"
#include "plugins/channelfx/vdchannelfx.h"
#include "plugins/hosting/kpxctrleffect.h"
#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/plugininstance.h"
#include "plugins/hosting/plugintestsupport.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/aslotfolder.h"
#include "engine/operators/kpxopeffect.h"
#include "engine/operators/kpxoppatcher.h"
#include "storage/fattributes.h"
#include "mixer/ikpxchannelstage.h"
#include "storage/fmemorystream.h"
#include "storage/fattributewriter.h"
#include "storage/fattributereader.h"
#include "mixer/ikpxslotdevice.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/testsupport/iochannelrig.h"
#include "mixer/testsupport/storedmixerbytes.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/ulabel.h"
#include "ui/graphics/ufont.h"
#include "ui/controls/utextdisplay.h"
#include "ui/views/uview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

/** Our module in a bundle of the test's folder, added as the program's
 * scan adds it. */
struct ChannelProcessorsTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller {1};

	void SetUp () override
	{
		namespace fs = std::filesystem;
		const fs::path built = fs::path (VD_CHANNELFX_BUNDLE) / "Contents" / SysDynLib::machineFolderName () /
		                       (std::string (vdchannelfx::kBundleName) + ".so");
		ASSERT_TRUE (fs::exists (built)) << built;
		const fs::path bundle = scope.root () / "VdChannelFx.bundle";
		plugtest::installModuleBundle (bundle, built, vdchannelfx::kBundleName, "org.veloradozu.channelfx");
		auto path = IPtr<FNPath>::adopt (new FNPath (vdtest::utf16 (bundle.string ()).c_str (), FPath::kFolder));
		ASSERT_TRUE (FComponentRegistry::instance ()->addModule (*path));
	}
	void TearDown () override
	{
		FComponentRegistry* registry = FComponentRegistry::instance ();
		for (const FUID* id : {&Kpx::kChannelEqClassId, &Kpx::kInputFilterClassId, &Kpx::kChannelCompressorClassId})
			registry->removeById (id->toTUID ());
		int32 index = registry->indexOfModule (u"VdChannelFx");
		if (index >= 0)
			if (FModuleBase* module = registry->takeModuleAt (index))
				module->release ();
		registry->getCachePool ()->removeGroup ("Components/VdChannelFx", 0);
	}

	/** Runs a mono block in place through the device's processor at the rate. */
	static void run (KpxCtrlInternalEffect& device, std::vector<float>& samples, double rate = 44100.0)
	{
		Kpx::IAudioProcessor* processor = device.getInstance () ? device.getInstance ()->getProcessor () : nullptr;
		ASSERT_NE (processor, nullptr);
		Kpx::SpeakerArrangement mono = 0x80000; // the centre speaker
		ASSERT_EQ (processor->setBusArrangements (&mono, 1, &mono, 1), kResultOk);
		Kpx::ProcessSetup setup {Kpx::kRealtime, Kpx::kSample32, int32 (samples.size ()), 0, rate};
		processor->setupProcessing (setup);
		float* channel = samples.data ();
		Kpx::AudioBusBuffers in {1, 0, {&channel}};
		Kpx::AudioBusBuffers out {1, 0, {&channel}};
		Kpx::ProcessData data {};
		data.numSamples = int32 (samples.size ());
		data.numInputs = data.numOutputs = 1;
		data.inputs = &in;
		data.outputs = &out;
		ASSERT_EQ (processor->process (data), kResultOk);
	}
};

} // namespace

TEST_F (ChannelProcessorsTest, AnImpulseThroughTheEqGivesTheCurveItsGraphicDraws)
{
	auto eq = IPtr<KpxCtrlEQ>::adopt (new KpxCtrlEQ);
	ASSERT_TRUE (eq->isPluginLoaded ());
	IKPXEQGraphic2* graphic = nullptr;
	ASSERT_EQ (eq->queryInterface (IKPXEQGraphic2::iid.toTUID (), (void**)&graphic), kResultOk);
	struct Band
	{
		int32 band, type;
		float gain, q;
		const char16* frequency;
	};
	// Each band type the display knows, one at a time, then all four at once.
	const Band cases[] = {
	    {1, 0, 0.8f, 0.3f, u"120"},   {1, 1, 0.3f, 0.5f, u"250"},   {1, 4, 0.7f, 0.6f, u"80"},
	    {2, 0, 0.2f, 0.1f, u"1000"},  {2, 1, 0.9f, 0.8f, u"700"},   {3, 0, 0.65f, 0.4f, u"3000"},
	    {4, 1, 0.75f, 0.5f, u"9000"}, {4, 2, 0.6f, 0.5f, u"12000"}, {4, 5, 0.4f, 0.2f, u"6000"},
	};
	auto path = [&] (int32 band, const char* key) {
		return eq->getValueByPath (("band" + std::to_string (band) + ":" + key).c_str ());
	};
	auto check = [&] (const char* what) {
		SCOPED_TRACE (what);
		constexpr int32 kPoints = 48;
		std::vector<float> curve (kPoints);
		ASSERT_EQ (graphic->getCurve (kPoints, curve.data ()), 0);
		float deepest = 0.f;
		for (float v : curve)
			deepest = std::max (deepest, std::fabs (v));
		EXPECT_GT (deepest, 0.1f) << "the curve is shaped (more than 2.4 dB somewhere)";
		std::vector<float> response (16384, 0.f);
		response[0] = 1.f;
		run (*eq, response);
		for (int32 k = 0; k < kPoints; k++)
		{
			// The display's grid: 20 Hz to 20 kHz, logarithmic.
			const double f = 20.0 * std::pow (1000.0, double (k) / (kPoints - 1));
			std::complex<double> sum;
			for (size_t n = 0; n < response.size (); n++)
				sum += double (response[n]) * std::polar (1.0, -2.0 * std::numbers::pi * f * double (n) / 44100.0);
			// In the display's unit: 20 log10 |H| / 24.
			const double measured = 20.0 * std::log10 (std::abs (sum)) / 24.0;
			ASSERT_NEAR (measured, curve[size_t (k)], 0.004) << f << " Hz";
		}
	};
	for (const Band& c : cases)
	{
		for (int32 b = 1; b <= 4; b++)
			path (b, "on")->setValueAndNotify (b == c.band ? 1 : 0);
		path (c.band, "type")->setValueAndNotify (c.type);
		path (c.band, "gain")->setNormalizedAndNotify (c.gain, true);
		path (c.band, "q")->setNormalizedAndNotify (c.q, true);
		path (c.band, "freq")->fromString (c.frequency);
		check (("band " + std::to_string (c.band) + " type " + std::to_string (c.type)).c_str ());
	}
	for (int32 b = 1; b <= 4; b++)
		path (b, "on")->setValueAndNotify (1);
	check ("all bands");
	// Flipping a band inverts its gain in the processing and on the curve.
	const float before = path (2, "gain")->getNormalized ();
	path (2, "inv")->setValueAndNotify (1);
	path (2, "inv")->setValue (0);
	EXPECT_NEAR (path (2, "gain")->getNormalized (), 1.f - before, 1e-6f);
	check ("band 2 flipped");
	graphic->release ();
}

// The generic editor's rows of the EQ read in words: each title, the value
// text of switches and types, the units; a value set shows its new text and
// a typed word sets the step.
TEST_F (ChannelProcessorsTest, TheGenericEditorRowsOfTheEqReadInWords)
{
	auto eq = IPtr<KpxCtrlEQ>::adopt (new KpxCtrlEQ);
	ASSERT_TRUE (eq->isPluginLoaded ());
	auto rows = adoptPtr (eq->createParameterList (URect (0, 0, 404, 0)));
	ASSERT_EQ (rows->countChildren (), 4 * eq->countEditorParameters ());
	EXPECT_EQ (rows->getFrame ().getHeight (), 30 * eq->countEditorParameters ());
	auto row = [&] (const char16* title) -> int32 {
		for (int32 i = 0; i < rows->countChildren (); i += 4)
			if (std::u16string (rows->getChildAt (i)->getName ().text16 ()) == title)
				return i;
		return -1;
	};
	auto textOf = [&] (int32 at) {
		String text;
		FCast<UTextDisplay> (rows->getChildAt (at + 2))->getText (text);
		return std::u16string (text.text16 ());
	};
	struct Case
	{
		const char16* title;
		const char16* text;
		const char16* units;
	};
	const Case cases[] = {
	    {u"Band 1 On", u"Off", u""},       {u"Band 1 Type", u"Parametric", u""},
	    {u"Band 2 Type", u"Parametric", u""}, {u"Band 1 Gain", u"0.0", u"dB"},
	    {u"Band 1 Frequency", u"100.0", u"Hz"}, {u"Band 4 Invert", u"Off", u""},
	    {u"Invert All", u"Off", u""},      {u"Reset All", u"Off", u""},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (String (c.title).text8 ());
		const int32 at = row (c.title);
		ASSERT_GE (at, 0);
		EXPECT_EQ (textOf (at), c.text);
		EXPECT_EQ (std::u16string (rows->getChildAt (at + 3)->getName ().text16 ()), c.units);
		// Nothing of the row reaches past the rows' width.
		for (int32 k = 0; k < 4; k++)
			EXPECT_LE (rows->getChildAt (at + k)->getFrame ().right, rows->getFrame ().getWidth ());
	}
	const int32 type1 = row (u"Band 1 Type");
	const int32 type4 = row (u"Band 4 Type");
	auto* low = FCast<UControl> (rows->getChildAt (type1 + 1))->getValue ();
	low->setNormalized (1.f / 7.f);
	EXPECT_EQ (textOf (type1), u"Low Shelf");
	FCast<UControl> (rows->getChildAt (type4 + 1))->getValue ()->setNormalized (1.f / 7.f);
	EXPECT_EQ (textOf (type4), u"High Shelf");
	low->fromString (u"Low Cut");
	EXPECT_EQ (textOf (type1), u"Low Cut");
	auto* on = FCast<UControl> (rows->getChildAt (row (u"Band 1 On") + 1))->getValue ();
	on->setNormalized (1.f);
	EXPECT_EQ (textOf (row (u"Band 1 On")), u"On");

	// The input filter's parameters read in words too.
	auto filter = IPtr<KpxCtrlInputFilter>::adopt (new KpxCtrlInputFilter);
	ASSERT_TRUE (filter->isPluginLoaded ());
	auto filterRows = adoptPtr (filter->createParameterList (URect (0, 0, 404, 0)));
	ASSERT_GE (filterRows->countChildren (), 8);
	EXPECT_EQ (std::u16string (filterRows->getChildAt (0)->getName ().text16 ()), u"Input Gain");
	EXPECT_EQ (std::u16string (filterRows->getChildAt (4)->getName ().text16 ()), u"Phase");
	String phase;
	FCast<UTextDisplay> (filterRows->getChildAt (6))->getText (phase);
	EXPECT_EQ (std::u16string (phase.text16 ()), u"Normal");

	// The compressor's ratio reads as a ratio ("2.7 : 1"), its times and
	// levels with their units.
	auto compressor = IPtr<KpxCtrlCompressor>::adopt (new KpxCtrlCompressor);
	ASSERT_TRUE (compressor->isPluginLoaded ());
	auto compRows = adoptPtr (compressor->createParameterList (URect (0, 0, 404, 0)));
	auto unitsOf = [&] (const char16* title) {
		for (int32 i = 0; i + 3 < compRows->countChildren (); i += 4)
			if (std::u16string (compRows->getChildAt (i)->getName ().text16 ()) == title)
				return std::u16string (compRows->getChildAt (i + 3)->getName ().text16 ());
		return std::u16string (u"(no row)");
	};
	EXPECT_EQ (unitsOf (u"Ratio"), u": 1");
	EXPECT_EQ (unitsOf (u"Threshold"), u"dB");
	EXPECT_EQ (unitsOf (u"Attack"), u"ms");
	EXPECT_EQ (unitsOf (u"Make-Up Gain"), u"dB");
}

// Every title of every built-in effect shows whole in the generic editor
// at the skin's font (the one around its list): the column widens for the
// longest, the slider, value and units follow it inside the rows.
TEST_F (ChannelProcessorsTest, EveryBuiltInEffectsTitlesShowWholeInTheGenericEditor)
{
	const UFont skinFont (u"Inter, Sans", 11);
	IPtr<KpxCtrlInternalEffect> devices[] = {IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlEQ),
	                                         IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInputFilter),
	                                         IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlCompressor)};
	bool sawLongest = false;
	for (auto& device : devices)
	{
		SCOPED_TRACE (device->getName ());
		ASSERT_TRUE (device->isPluginLoaded ());
		auto rows = adoptPtr (device->createParameterList (URect (0, 0, 404, 0), &skinFont));
		ASSERT_EQ (rows->countChildren (), 4 * device->countEditorParameters ());
		EXPECT_GE (rows->getFrame ().getWidth (), 404);
		for (int32 i = 0; i < device->countEditorParameters (); i++)
		{
			String title;
			device->getEditorParameter (i, title);
			SCOPED_TRACE (title.text8 ());
			auto* label = FCast<ULabel> (rows->getChildAt (4 * i));
			ASSERT_NE (label, nullptr);
			EXPECT_EQ (std::u16string (label->getName ().text16 ()), std::u16string (title.text16 ()));
			EXPECT_EQ (label->getFont ().getSize (), 11);
			EXPECT_LE (skinFont.getStringWidth (title.text16 ()), label->getFrame ().getWidth ());
			// The slider starts right of the title; the units end inside.
			EXPECT_GT (rows->getChildAt (4 * i + 1)->getFrame ().left, label->getFrame ().right);
			EXPECT_LE (rows->getChildAt (4 * i + 3)->getFrame ().right, rows->getFrame ().getWidth ());
			sawLongest |= title == String (u"Max. Gain Reduction");
		}
	}
	EXPECT_TRUE (sawLongest);
}

TEST_F (ChannelProcessorsTest, InputFilterAndCompressorWorkTheSamples)
{
	auto filter = IPtr<KpxCtrlInputFilter>::adopt (new KpxCtrlInputFilter);
	ASSERT_TRUE (filter->isPluginLoaded ());
	auto sine = [] (double frequency, float amplitude) {
		std::vector<float> samples (44100);
		for (size_t i = 0; i < samples.size (); i++)
			samples[i] = amplitude * float (std::sin (2.0 * std::numbers::pi * frequency * double (i) / 44100.0));
		return samples;
	};
	auto peakOfTail = [] (const std::vector<float>& samples) {
		float peak = 0.f;
		for (size_t i = samples.size () / 2; i < samples.size (); i++)
			peak = std::max (peak, std::fabs (samples[i]));
		return peak;
	};
	// Gain +6 dB with the phase inverted: each sample times -2 (in dB steps).
	filter->setDecibelProxyValue (std::pow (10.f, 6.f / 20.f));
	filter->setPhaseInverted (true);
	std::vector<float> samples {0.25f, -0.5f, 0.125f};
	run (*filter, samples);
	const float gain = filter->getLinearInputGain ();
	EXPECT_NEAR (gain, 1.9952623f, 1e-4f);
	EXPECT_NEAR (samples[0], -0.25f * gain, 1e-5f);
	EXPECT_NEAR (samples[1], 0.5f * gain, 1e-5f);
	// Unity again: the low cut at 1 kHz takes a 50 Hz tone down by far more
	// than 40 dB (12 dB an octave), a 10 kHz tone passes.
	filter->setDecibelProxyValue (1.f);
	filter->setPhaseInverted (false);
	filter->getValueByPath ("lowCutOn")->setValueAndNotify (1);
	filter->getValueByPath ("lowCutFreq")->fromString (u"1000");
	auto low = sine (50.0, 0.5f);
	run (*filter, low);
	EXPECT_LT (peakOfTail (low), 0.5f * 0.01f);
	auto high = sine (10000.0, 0.5f);
	run (*filter, high);
	EXPECT_NEAR (peakOfTail (high), 0.5f, 0.01f);
	// Bypassed: untouched.
	filter->getValueByPath ("bypass")->setNormalizedAndNotify (1.f, true);
	auto bypassed = sine (50.0, 0.5f);
	run (*filter, bypassed);
	EXPECT_NEAR (peakOfTail (bypassed), 0.5f, 1e-3f);

	// The compressor: a -20 dB threshold at 4:1 brings a full-scale tone to
	// -20 + 20 / 4 = -15 dB and reports 15 dB of reduction.
	auto compressor = IPtr<KpxCtrlCompressor>::adopt (new KpxCtrlCompressor);
	ASSERT_TRUE (compressor->isPluginLoaded ());
	compressor->getValueByPath ("Comp:Threshold")->fromString (u"-20");
	compressor->getValueByPath ("Comp:Ratio")->fromString (u"4");
	compressor->getValueByPath ("Comp:Attack")->fromString (u"1");
	compressor->getValueByPath ("Comp:MakeUpGain")->fromString (u"0");
	auto loud = sine (1000.0, 1.f);
	run (*compressor, loud);
	EXPECT_NEAR (20.f * std::log10 (peakOfTail (loud)), -15.f, 1.f);
	Kpx::IEditController* controller = nullptr;
	ASSERT_EQ (compressor->getInstance ()->getProcessor ()->queryInterface (Kpx::IEditController::iid.toTUID (),
	                                                                       (void**)&controller),
	           kResultOk);
	EXPECT_NEAR (controller->normalizedParamToPlain (vdchannelfx::kCompGainReductionMax,
	                                                 controller->getParamNormalized (vdchannelfx::kCompGainReductionMax)),
	             15.0, 1.0);
	controller->release ();
	// Automatic make-up gives back half the reduction a full-scale signal gets.
	compressor->getValueByPath ("Comp:AutoMakeUp")->setValueAndNotify (1);
	auto madeUp = sine (1000.0, 1.f);
	run (*compressor, madeUp);
	EXPECT_NEAR (20.f * std::log10 (peakOfTail (madeUp)), -15.f + 7.5f, 1.f);
}

TEST_F (ChannelProcessorsTest, TheInsertMenuListsThemAndASlotLoadsOne)
{
	KpxSlotClassFactory classes = setKpxSlotClassFactory (&makeSlotClassDevice);
	KpxSlotMenus menus = setKpxSlotMenus (kpxSlotMenusOfHosting ());
	{
		auto slot = IPtr<APluginSlot>::adopt (new APluginSlot);
		auto* effectType = FCast<UMenuValue> (slot->getValueByPath ("effectType"));
		ASSERT_NE (effectType, nullptr);
		effectType->beforePopup ();
		std::vector<std::string> names;
		std::function<void (UMenu*)> walk = [&] (UMenu* menu) {
			for (int32 i = 0; menu && i < menu->countItems (); i++)
				if (UMenuItem* item = menu->getItem (i))
				{
					names.push_back (String (item->getTitle ()).text8 ());
					walk (item->getSubMenu ());
				}
		};
		walk (effectType->getMenu ());
		for (const char* name : {"Channel EQ", "Input Filter", "Channel Compressor"})
			EXPECT_NE (std::find (names.begin (), names.end (), name), names.end ()) << name;
		String name;
		ASSERT_NE (slot->loadPluginClass (Kpx::kChannelCompressorClassId, true, false, true), nullptr);
		EXPECT_EQ (slot->getLastClassId (), Kpx::kChannelCompressorClassId);
		EXPECT_TRUE (slot->isOn ());
		effectType->afterPopup ();
	}
	// In an audio channel's first insert the processor learns where it sits.
	{
		auto channel = IPtr<KPXChannel>::adopt (KPXChannel::create (
		    KPXChannel::kAudioChannel, "Audio 1", KPXChannelConfig::forKind (KPXChannel::kAudioChannel)));
		ASlotFolder* inserts = channel->getInsertFolder ();
		auto* slot = FCast<APluginSlot> (static_cast<FObject*> (inserts->getSlot (0)));
		ASSERT_NE (slot, nullptr);
		auto* device = FCast<KpxCtrlInternalEffect> (
		    static_cast<FObject*> (slot->loadPluginClass (Kpx::kChannelEqClassId, true, false, true)));
		ASSERT_NE (device, nullptr);
		EXPECT_EQ (device->getHostContextCode (), 3);
		EXPECT_EQ (device->isHostContextPostFader (), inserts->getPreFaderCount () == 0);
	}
	setKpxSlotClassFactory (classes);
	setKpxSlotMenus (menus);
}

// An audio channel's input filter, equaliser and compressor are our
// processors in its chain, in that order ahead of the inserts once it has an
// input, reached by the strip as "inputFilter", "eq" and "comp", the
// compressor transparent (1 : 1) until set; their settings go with the
// channel's and come back.
TEST_F (ChannelProcessorsTest, AChannelHostsItsStagesInItsChainAndStoresThem)
{
	const KpxChannelStageMaker previous = setKpxChannelStageMaker (&kpxMakeChannelStage);
	{
		auto channel = IPtr<KPXChannel>::adopt (
		    KPXChannel::create (KPXChannel::kAudioChannel, "Audio 1", KPXChannelConfig::forKind (KPXChannel::kAudioChannel)));
		IController* faces[3] = {};
		const char* names[3] = {"inputFilter", "eq", "comp"};
		for (int32 kind = 0; kind < 3; kind++)
		{
			SCOPED_TRACE (names[kind]);
			ASSERT_NE (channel->getStage (kind), nullptr);
			faces[kind] = dynamic_cast<IController*> (static_cast<FUnknown*> (channel->getComponentByName (names[kind])));
			ASSERT_NE (faces[kind], nullptr);
		}
		EXPECT_EQ (faces[2]->findValue ("Comp:Ratio")->getNormalized (), 0.0f);
		KpxProcessChannel* process = channel->getProcessChannel ();
		ASSERT_NE (process, nullptr);
		EXPECT_EQ (process->getEqPatcher (), nullptr); // no input yet: out of the chain

		auto bus = IPtr<KpxOpBus>::adopt (new KpxOpBus ("In", KpxBusType::kPlain));
		ASpeakerArrangement stereo (ASpeakerArrangement::kStereo);
		bus->applyArrangements (stereo, stereo);
		channel->replaceInputBus (bus.get ());
		ASSERT_NE (process->getInputFilterPatcher (), nullptr);
		ASSERT_NE (process->getEqPatcher (), nullptr);
		ASSERT_NE (process->getCompressorPatcher (), nullptr);
		EXPECT_EQ (process->getInputFilterPatcher ()->getPrevious (), process->getInputSplitterPatcher ());
		// The equaliser ahead of the insert at the edition's position, after
		// the input filter; the compressor right after it.
		bool filterFirst = false;
		for (KpxOpPatcher* p = process->getEqPatcher (); p && !filterFirst; p = p->getPrevious ())
			filterFirst = p == process->getInputFilterPatcher ();
		EXPECT_TRUE (filterFirst);
		EXPECT_EQ (process->getCompressorPatcher ()->getPrevious (), process->getEqPatcher ());
		auto* eq = FCast<KpxCtrlInternalEffect> (static_cast<FObject*> (channel->getStage (1)->getStageDevice ()));
		EXPECT_EQ (process->getEqPatcher ()->getInsert (), eq->getProcessOperator ());

		// At their neutral settings the stages pass every sample through (the
		// channel's lean pass may go past them); a band on, a ratio above
		// 1 : 1 (for good: the detector may hold a reduction) or an input
		// gain ends it at the edit, a bypass brings it back.
		auto device = [&] (int32 kind) {
			return FCast<KpxCtrlInternalEffect> (static_cast<FObject*> (channel->getStage (kind)->getStageDevice ()));
		};
		auto passes = [&] (int32 kind) { return device (kind)->getProcessOperator ()->isPassingThrough (); };
		for (int32 kind = 0; kind < 3; kind++)
			EXPECT_TRUE (passes (kind)) << names[kind];
		auto* filter = FCast<KpxCtrlInputFilter> (device (0));
		ASSERT_NE (filter, nullptr);
		filter->setDecibelProxyValue (2.f);
		EXPECT_FALSE (passes (0));
		filter->getValueByPath ("bypass")->setNormalizedAndNotify (1.f, true);
		EXPECT_TRUE (passes (0));
		filter->getValueByPath ("bypass")->setNormalizedAndNotify (0.f, true);
		filter->setDecibelProxyValue (1.f);
		EXPECT_TRUE (passes (0));
		// The look every 150 ms asks the plug-ins' values by the ids found
		// once by name; a restart the plug-in tells (its parameters may have
		// changed) has them looked up again.
		for (int32 kind : {0, 2})
		{
			KpxCtrlInternalEffect* stage = device (kind);
			stage->updatePassingThrough ();
			const int64 lookups = stage->countNameLookups ();
			EXPECT_GT (lookups, 0) << names[kind];
			for (int32 look = 0; look < 4; look++)
				stage->updatePassingThrough ();
			EXPECT_EQ (stage->countNameLookups (), lookups) << names[kind];
			EXPECT_TRUE (passes (kind)) << names[kind];
			stage->restartComponent (0x10);
			stage->updatePassingThrough ();
			EXPECT_EQ (stage->countNameLookups (), 2 * lookups) << names[kind];
			EXPECT_TRUE (passes (kind)) << names[kind];
		}

		faces[1]->findValue ("band2:on")->setNormalizedAndNotify (1.0f, true);
		faces[1]->findValue ("band2:gain")->setNormalizedAndNotify (0.75f, true);
		faces[2]->findValue ("Comp:Ratio")->setNormalizedAndNotify (0.5f, true);
		EXPECT_FALSE (passes (1));
		EXPECT_FALSE (passes (2));
		FAttributes stored;
		ASSERT_TRUE (channel->storeAttributes (stored));
		auto again = IPtr<KPXChannel>::adopt (
		    KPXChannel::create (KPXChannel::kAudioChannel, "Audio 1", KPXChannelConfig::forKind (KPXChannel::kAudioChannel)));
		ASSERT_TRUE (again->loadAttributes (stored));
		auto* eqAgain = dynamic_cast<IController*> (static_cast<FUnknown*> (again->getComponentByName ("eq")));
		auto* compAgain = dynamic_cast<IController*> (static_cast<FUnknown*> (again->getComponentByName ("comp")));
		ASSERT_TRUE (eqAgain && compAgain);
		EXPECT_EQ (eqAgain->findValue ("band2:on")->getNormalized (), 1.0f);
		EXPECT_NEAR (eqAgain->findValue ("band2:gain")->getNormalized (), 0.75f, 1e-5f);
		EXPECT_NEAR (compAgain->findValue ("Comp:Ratio")->getNormalized (), 0.5f, 1e-5f);
		faces[1]->findValue ("band2:on")->setNormalizedAndNotify (0.0f, true);
		faces[2]->findValue ("Comp:Ratio")->setNormalizedAndNotify (0.0f, true);
		EXPECT_TRUE (passes (1));
		EXPECT_FALSE (passes (2)) << "it compressed";
		device (2)->getValueByPath ("bypass")->setNormalizedAndNotify (1.f, true);
		EXPECT_TRUE (passes (2));
	}
	setKpxChannelStageMaker (previous);
}

namespace {

/** Two stereo inputs and two stereo outputs with their stages (the stage
 * maker put back when it goes). */
struct StagedMixer
{
	struct Maker
	{
		KpxChannelStageMaker previous = setKpxChannelStageMaker (&kpxMakeChannelStage);
		~Maker () { setKpxChannelStageMaker (previous); }
	} maker;
	EngineTest::IOChannelRig rig {4};
	KPXMixerDevice& mixer = *rig.mixer;

	StagedMixer ()
	{
		for (int32 i = 0; i < 2; i++)
		{
			mixer.createInputBusOfType (u"In", ASpeakerArrangement::kStereo, true);
			mixer.createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true);
		}
		rig.root->resumeAllPending ();
	}

	std::vector<KPXChannel*> channels ()
	{
		return {mixer.getInputChannel (0), mixer.getInputChannel (1), mixer.getOutputChannel (0),
		        mixer.getOutputChannel (1)};
	}
	static UValue* filterValue (KPXChannel* channel, const char8* path)
	{
		IKpxChannelStage* stage = channel->getStage (IKpxChannelStage::kInputFilter);
		PDeviceNode* device = stage ? stage->getStageDevice () : nullptr;
		return device ? device->getValueByPath (path) : nullptr;
	}
	static UValue* panValue (KPXChannel* channel)
	{
		// The pan where the panner takes one (a stereo balance has none).
		auto* device = FCast<PDeviceNode> (channel->getPannerDevice ());
		UValue* pan = device ? device->getValueByPath ("panX") : nullptr;
		return pan && pan->isEnabled () ? pan : nullptr;
	}
	/** The values of the stages and panners that a restore sets. */
	std::vector<UValue*> deviceValues ()
	{
		std::vector<UValue*> values;
		for (KPXChannel* channel : channels ())
			for (UValue* value : {filterValue (channel, "inputGain"), filterValue (channel, "inputPhase"), panValue (channel)})
				if (value)
					values.push_back (value);
		return values;
	}
	/** The filters' gains and phases, the pans and the faders moved away. */
	void scramble ()
	{
		for (UValue* value : deviceValues ())
			value->setNormalizedAndNotify (0.125f, true);
		for (KPXChannel* channel : channels ())
			channel->getVolumeValue ().setGain (0.75f);
	}
	/** The mixer's state as the studio stores it among the project's
	 * devices: one object written before it, then the mixer as its tree or
	 * as the set it writes itself. */
	static std::vector<uint8> devicesBytes (KPXMixerDevice& mixer, bool streamed)
	{
		auto devices = adoptPtr (new FAttributes);
		devices->setObject ("Before", new ASpeakerArrangement (ASpeakerArrangement::kStereo), true);
		if (streamed)
			devices->setObject ("Mixer", mixer.createStreamedState (), true);
		else
		{
			auto tree = adoptPtr (new FAttributes);
			EXPECT_TRUE (mixer.storeAttributes (*tree));
			devices->setObject ("Mixer", tree.detach (), true);
		}
		return EngineTest::storedBytesOf (*devices);
	}
};

} // namespace

// The program's input and output channels carry their stages. A project's
// mixer of such channels writes the stages' sets itself, with the bytes of
// the set form (their objects numbered on from those written before), and
// reads them back straight: each stage's settings as a tree for its device,
// the rest of the channel from the bytes; the older gain and phase pair and
// the older key read as the set path reads them.
TEST_F (ChannelProcessorsTest, AMixerOfStagedChannelsWritesAndReadsThemStraight)
{
	using namespace EngineTest;
	StagedMixer staged;
	KPXMixerDevice& mixer = staged.mixer;
	const auto channels = [&staged] { return staged.channels (); };
	const auto filterValue = StagedMixer::filterValue;
	ASSERT_EQ (mixer.getInputChannelCount (), 2);
	ASSERT_EQ (mixer.getOutputChannelCount (), 2);
	for (KPXChannel* channel : channels ())
		ASSERT_NE (filterValue (channel, "inputGain"), nullptr) << "every channel has its input filter";
	ASSERT_TRUE (mixer.canWriteStoredEntries ());

	struct Case
	{
		const char* what;
		void (*change) (StagedMixer&);
		void (*edit) (FAttributes&); ///< a change of the stored set, or null
	} cases[] = {
	    {"gains, a phase, faders",
	     [] (StagedMixer& t) {
		     StagedMixer::filterValue (t.mixer.getInputChannel (1), "inputGain")->setNormalizedAndNotify (0.625f, true);
		     StagedMixer::filterValue (t.mixer.getInputChannel (0), "inputPhase")->setNormalizedAndNotify (1.f, true);
		     StagedMixer::filterValue (t.mixer.getOutputChannel (1), "inputGain")->setNormalizedAndNotify (0.375f, true);
		     if (UValue* pan = StagedMixer::panValue (t.mixer.getInputChannel (1)))
			     pan->setNormalizedAndNotify (0.75f, true);
		     t.mixer.getOutputChannel (0)->getVolumeValue ().setGain (0.25f);
	     },
	     nullptr},
	    {"the older gain and phase pair in place of the filter's settings", nullptr,
	     [] (FAttributes& s) {
		     FAttributes* channel = EngineTest::channelSet (s, "Input Channels", 1);
		     channel->removeAttribute ("InputFilter");
		     auto gain = adoptPtr (new FAttributes);
		     gain->setFloat ("Value", 0.25);
		     channel->removeAttribute ("InputGain");
		     channel->setObject ("InputGain", gain.detach (), true);
		     channel->setInt ("InputPhase", 1);
	     }},
	    {"the filter's settings under the key written before", nullptr,
	     [] (FAttributes& s) {
		     FAttributes* channel = EngineTest::channelSet (s, "Output Channels", 1);
		     auto settings = sharePtr (channel->getSubAttributes ("InputFilter"));
		     ASSERT_NE (settings, nullptr);
		     channel->removeAttribute ("InputFilter");
		     channel->setObject ("InputFilterStage", settings.detach (), true);
	     }},
	};
	for (const Case& c : cases)
	{
		if (c.change)
			c.change (staged);
		// The project's bytes of the mixer are those of its set.
		EXPECT_EQ (StagedMixer::devicesBytes (mixer, true), StagedMixer::devicesBytes (mixer, false)) << c.what;

		auto state = adoptPtr (new FAttributes);
		ASSERT_TRUE (mixer.storeAttributes (*state)) << c.what;
		if (c.edit)
			c.edit (*state);
		const std::vector<uint8> bytes = storedBytesOf (*state);
		EXPECT_EQ (channelsThroughTree (mixer, bytes), 0) << c.what;

		staged.scramble ();
		ASSERT_TRUE (readThroughTree (mixer, bytes)) << c.what;
		staged.rig.root->resumeAllPending ();
		const std::vector<uint8> viaTree = busIdsMasked (writtenBytes (mixer));
		std::vector<float> restored;
		for (UValue* value : staged.deviceValues ())
			restored.push_back (value->getNormalized ());

		staged.scramble ();
		ASSERT_TRUE (readStraight (mixer, bytes)) << c.what;
		staged.rig.root->resumeAllPending ();
		EXPECT_EQ (busIdsMasked (writtenBytes (mixer)), viaTree) << c.what;
		std::vector<float> again;
		for (UValue* value : staged.deviceValues ())
			again.push_back (value->getNormalized ());
		EXPECT_EQ (again, restored) << c.what;
	}
	// Each stage's settings as a channel writes them read back straight by
	// its device (the input filter, the EQ and the compressor), not through
	// a tree.
	for (KPXChannel* channel : channels ())
		for (int32 kind = 0; kind < IKpxChannelStage::kKindCount; kind++)
		{
			IKpxChannelStage* stage = channel->getStage (kind);
			if (!stage || !stage->getStageDevice ())
				continue;
			auto bytes = adoptPtr (new FMemoryStream);
			{
				FAttributeWriter writer (*bytes);
				writer.beginSet ();
				EXPECT_TRUE (stage->writeSettings (writer, "Settings"));
				writer.end ();
				ASSERT_TRUE (writer.isComplete ());
			}
			FAttributeReader reader (bytes->getData (), bytes->getSize (), bytes->swapsBytes ());
			int32 count = 0;
			FAttributeReader::Entry entry;
			ASSERT_TRUE (reader.beginSet (count) && count == 1 && reader.next (entry));
			EXPECT_TRUE (stage->readSettings (reader)) << "stage " << kind;
		}
	if (UValue* pan = StagedMixer::panValue (mixer.getInputChannel (1)))
	{
		EXPECT_NEAR (pan->getNormalized (), 0.75f, 1e-4f);
	}
	EXPECT_NEAR (filterValue (mixer.getInputChannel (0), "inputPhase")->getNormalized (), 1.f, 1e-6f);
	EXPECT_NEAR (filterValue (mixer.getOutputChannel (1), "inputGain")->getNormalized (), 0.375f, 1e-4f);
}

// A new channel's compressor (1 : 1, never compressed) passes through: its
// operator's block, walked as a channel heard through its inserts walks it,
// leaves every sample as it is without running the plug-in; at 4 : 1 the
// plug-in runs and takes a loud block down.
TEST_F (ChannelProcessorsTest, APassThroughCompressorLeavesTheBlockUntouched)
{
	StagedMixer staged;
	KPXChannel* channel = staged.mixer.getInputChannel (0);
	ASSERT_NE (channel, nullptr);
	IKpxChannelStage* stage = channel->getStage (IKpxChannelStage::kCompressor);
	ASSERT_NE (stage, nullptr);
	auto* device = FCast<KpxCtrlInternalEffect> (static_cast<FObject*> (stage->getStageDevice ()));
	ASSERT_NE (device, nullptr);
	KpxOpEffect* op = device->getProcessOperator ();
	ASSERT_TRUE (op && op->getMainInputs () && op->getMainOutputs ());
	ASSERT_EQ (op->getMainInputChannels (), 2);
	ASSERT_EQ (op->getMainOutputChannels (), 2);
	const int32 frames = op->getBlockSize ();
	ASSERT_GT (frames, 0);
	auto fill = [&] {
		for (int32 c = 0; c < 2; c++)
			for (int32 i = 0; i < frames; i++)
				op->getMainInputs ()[c][i] = i % 2 ? 0.99f : -1e-40f;
	};
	// Against the samples filled in (the block may run in place).
	auto untouched = [&] {
		for (int32 c = 0; c < 2; c++)
			for (int32 i = 0; i < frames; i++)
			{
				const float wanted = i % 2 ? 0.99f : -1e-40f;
				if (std::memcmp (&op->getMainOutputs ()[c][i], &wanted, sizeof (float)) != 0)
					return false;
			}
		return true;
	};
	EXPECT_TRUE (op->isPassingThrough ());
	for (int32 block = 0; block < 3; block++)
	{
		fill ();
		ASSERT_TRUE (op->process ());
		EXPECT_TRUE (untouched ()) << "block " << block;
	}

	device->getValueByPath ("Comp:Threshold")->fromString (u"-20");
	device->getValueByPath ("Comp:Ratio")->fromString (u"4");
	device->getValueByPath ("Comp:Attack")->fromString (u"0.1");
	EXPECT_FALSE (op->isPassingThrough ());
	for (int32 block = 0; block < 3; block++)
	{
		fill ();
		ASSERT_TRUE (op->process ());
	}
	EXPECT_FALSE (untouched ()) << "at 4 : 1 the plug-in compresses";
}
