/*
 * Drives both devices through their public calls and messages, with the test module's processors
 * hosted in them. The fixture's helpers build the messages a channel would send and return the
 * device's answer. The cases go from gain conversion and the monitoring node to keys, reset,
 * commands and drops, then to the compressor's name table. State carries over within each test, so
 * the order of the steps matters.
 */
#include "plugins/builtin/kpxctrlinputfilter.h"

#include "plugins/hosting/plugintestsupport.h"

#include "core/fmessage.h"
#include "core/fstring.h"
#include "mixer/kpxdirectmonitoring.h"
#include "framework/actions/gaction.h"
#include "storage/fattributes.h"
#include "ui/menus/umenu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

/** The test module's input filter and compressor stand-ins in their devices. */
struct ChannelStageTest : plugtest::ModuleTest
{
	// The id chooses between asking ("CanInterpret") and doing ("Interpret"); the rest of the
	// message is the same. The local pointer keeps the action alive until handleMessage returns.
	static int32 interpret (KpxCtrlInternalEffect& device, const char8* id, const char8* name)
	{
		auto action = IPtr<GAction>::adopt (new GAction ("Edit", name));
		FMessage message (id);
		message.setInt ("InPlace", 1);
		message.setObject ("Action", action.get (), false);
		return device.handleMessage (&message);
	}
	// The answer is 1 whether or not settings were taken, so callers have to check the values
	// themselves.
	static int32 drop (KpxCtrlInternalEffect& target, KpxCtrlInternalEffect* source, int32 duplicate)
	{
		FMessage message ("Section Drop");
		message.setObject ("sourceDevice", source, false);
		message.setInt ("duplicate", duplicate);
		return target.handleMessage (&message);
	}
	// The menu is handed back through the caller's pointer, which keeps it alive; the returned raw
	// pointer is borrowed from it.
	static UMenu* contextMenu (KpxCtrlInternalEffect& device, IPtr<UMenu>& menu)
	{
		menu = IPtr<UMenu>::adopt (new UMenu);
		FMessage message ("ContextMenu");
		message.setInt ("InPlace", 1);
		message.setObject ("Menu", menu.get (), false);
		EXPECT_EQ (device.handleMessage (&message), 1);
		return menu.get ();
	}
};

} // namespace

TEST_F (ChannelStageTest, InputFilterGainInDecibelsThroughTheController)
{
	auto filter = IPtr<KpxCtrlInputFilter>::adopt (new KpxCtrlInputFilter);
	ASSERT_TRUE (filter->isPluginLoaded ());
	// The stand-in's gain spans -48 to +48 dB over the normalized range.
	struct Case
	{
		float linear;
		float normalized;
	};
	// With this range, normalized is (dB + 48) / 96: 0 dB gives 0.5 and +6 dB gives 54 / 96 =
	// 0.5625. Zero and NaN have no usable dB value and must end at the bottom.
	const Case cases[] = {
	    {1.0f, 0.5f},
	    {0.0f, 0.0f},
	    {std::pow (10.f, -50.f / 20.f), 0.0f}, // below -48 dB: the bottom
	    {std::pow (10.f, -48.f / 20.f), 0.0f}, // -48 dB itself converted (the range's bottom here)
	    {std::pow (10.f, 6.f / 20.f), 54.f / 96.f},
	    {std::nanf (""), 0.0f},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.linear);
		filter->setDecibelProxyValue (c.linear);
		EXPECT_NEAR (filter->getValueByPath ("inputGain")->getNormalized (), c.normalized, 1e-5f);
	}
	// The last case left the gain at the bottom, so +6 dB is set again for the steps below.
	filter->setDecibelProxyValue (std::pow (10.f, 6.f / 20.f));
	EXPECT_NEAR (filter->getLinearInputGain (), 1.9952623f, 1e-5f);
	// 2.0 is about 6.0206 dB, or 0.5627 normalized, and comes back as 2.0 within the tolerance.
	EXPECT_NEAR (filter->quantizeLinearGain (2.0f), 2.0f, 1e-5f);
	// Exact, because the bottom returns a literal 0 and not 10 to the power of -2.4, about 0.004.
	EXPECT_EQ (filter->quantizeLinearGain (0.0f), 0.0f);

	// The mirror into direct monitoring: bypass 1 gives unity, phase negates.
	auto root = IPtr<KpxDirectMonitoringRoot>::adopt (new KpxDirectMonitoringRoot);
	filter->attachDirectMonitoring (root.get ());
	ASSERT_NE (filter->getDirectMonitoringNode (), nullptr);
	// No value was edited since the attach, so this shows that attaching itself sets the node's
	// gain.
	EXPECT_NEAR (filter->getDirectMonitoringNode ()->getGain (), 1.9952623f, 1e-5f);
	filter->setPhaseInverted (true);
	EXPECT_TRUE (filter->isPhaseInverted ());
	EXPECT_NEAR (filter->getDirectMonitoringNode ()->getGain (), -1.9952623f, 1e-5f);
	filter->getValueByPath ("bypass")->setNormalizedAndNotify (1.f, true);
	// Gain is still at +6 dB and the phase inverted, so exactly 1 shows that bypass overrides
	// both.
	EXPECT_EQ (filter->getDirectMonitoringNode ()->getGain (), 1.0f);

	// A copy counts its own reference: destroying it leaves the node attached.
	{
		auto copy = IPtr<KpxCtrlInputFilter>::adopt (new KpxCtrlInputFilter (*filter));
		EXPECT_EQ (copy->getDirectMonitoringNode (), filter->getDirectMonitoringNode ());
		// the copy hosts no plug-in: its proxies are its own, unbound
		EXPECT_EQ (copy->getProxy (KpxCtrlInputFilter::kInputGainTag)->getSourceValue (), nullptr);
	}
	// The copy is gone by now. Had its destructor detached the shared node, the root would no
	// longer have it.
	EXPECT_TRUE (root->hasNode (filter->getDirectMonitoringNode ()));
	filter->refreshDirectMonitoring ();
	EXPECT_EQ (filter->getDirectMonitoringNode ()->countRefreshes (), 1);
	// Locals are destroyed in reverse order, so the root goes before the filter. Detaching here
	// keeps the filter's destructor from reaching for a root that no longer exists.
	filter->detachDirectMonitoring ();
	EXPECT_EQ (root->countNodes (), 0);
	EXPECT_EQ (filter->getDirectMonitoringNode (), nullptr);
}

TEST_F (ChannelStageTest, InputFilterKeysResetCommandsAndDrops)
{
	auto filter = IPtr<KpxCtrlInputFilter>::adopt (new KpxCtrlInputFilter);
	struct Key
	{
		const char8* key;
		int32 tag;
		bool matches;
	};
	for (Key k : {Key {"subVolume", 4201, true}, Key {"subVolume", 4202, false}, Key {"inputPhase", 4202, true},
	              Key {"inputPhase", 4201, false}, Key {"inputFilter", 4206, true}, Key {"eq", 4203, false}})
		EXPECT_EQ (KpxCtrlInputFilter::parameterKeyMatches (k.key, k.tag), k.matches) << k.key << " " << k.tag;
	EXPECT_STREQ (filter->getParameterControlKey (4203), "inputFilter");
	EXPECT_NE (filter->getValueByPath ("bypass"), nullptr); // the base's

	// 0.3 differs from each of the reset values 0, 0.5 and 1, so a parameter the reset left out
	// would show.
	for (const char8* name : {"inputGain", "lowCutOn", "lowCutFreq", "highCutOn", "highCutFreq"})
		filter->getValueByPath (name)->setNormalizedAndNotify (0.3f, true);
	EXPECT_TRUE (filter->loadDefaultPreset ()); // no user preset: the reset values
	EXPECT_EQ (filter->getValueByPath ("inputGain")->getNormalized (), 0.5f);
	EXPECT_EQ (filter->getValueByPath ("highCutFreq")->getNormalized (), 1.0f);
	EXPECT_EQ (filter->getValueByPath ("lowCutOn")->getNormalized (), 0.0f);

	// "Flip/Invert" twice returns the phase to 0.
	EXPECT_EQ (interpret (*filter, "CanInterpret", "Flip/Invert"), 1);
	// The phase was 0 before the "CanInterpret" call above. Had that call flipped it, this one
	// would flip it back and the next check would fail.
	EXPECT_EQ (interpret (*filter, "Interpret", "Flip/Invert"), 1);
	EXPECT_TRUE (filter->isPhaseInverted ());
	interpret (*filter, "Interpret", "Flip/Invert");
	EXPECT_FALSE (filter->isPhaseInverted ());

	IPtr<UMenu> menu;
	contextMenu (*filter, menu);
	// The device adds four entries: switch, invert, preset browser and separator. The hosted
	// processor may add more, hence "at least".
	ASSERT_GE (menu->countItems (), 4);
	// The bypass is still 0, so the switch item offers to turn the filter off.
	EXPECT_EQ (String (menu->getItem (0)->getTitle ()), String ("Deactivate Filter"));
	EXPECT_EQ (String (menu->getItem (1)->getTitle ()), String ("Invert Phase"));

	// A drop with "duplicate" 1 leaves the source alone; without, it is switched off.
	auto source = IPtr<KpxCtrlInputFilter>::adopt (new KpxCtrlInputFilter);
	source->getValueByPath ("lowCutFreq")->setNormalizedAndNotify (0.7f, true);
	EXPECT_EQ (drop (*filter, source.get (), 1), 1);
	// The filter's low cut frequency was 0 after the reset, so 0.7 can only have come from the
	// source.
	EXPECT_FLOAT_EQ (filter->getValueByPath ("lowCutFreq")->getNormalized (), 0.7f);
	EXPECT_EQ (source->getValueByPath ("bypass")->getValue (), 0);
	EXPECT_EQ (drop (*filter, source.get (), 0), 1);
	EXPECT_EQ (source->getValueByPath ("bypass")->getValue (), 1);
	// from itself or another class nothing happens, and it is still handled
	auto compressor = IPtr<KpxCtrlCompressor>::adopt (new KpxCtrlCompressor);
	EXPECT_EQ (drop (*filter, compressor.get (), 0), 1);
	EXPECT_EQ (drop (*filter, filter.get (), 0), 1);
	EXPECT_EQ (compressor->getValueByPath ("bypass")->getValue (), 0);
}

TEST_F (ChannelStageTest, CompressorFindsItsParametersByName)
{
	auto compressor = IPtr<KpxCtrlCompressor>::adopt (new KpxCtrlCompressor);
	ASSERT_TRUE (compressor->isPluginLoaded ());
	EXPECT_EQ (compressor->getDisplayName (), String ("Channel Compressor"));
	// "Comp:Ratio" is the stand-in's parameter 8: tag 4209.
	UValue* ratio = compressor->getValueByPath ("Comp:Ratio");
	ASSERT_NE (ratio, nullptr);
	// Both ways must lead to the same object: by name through the table and by tag with the offset
	// added.
	EXPECT_EQ (ratio, compressor->findParameterValue (8 + KpxCtrlEffect::kFirstPluginTag));
	// "bypass" is not in the name table and is found through the base's paths; "Comp:Knee" is in
	// neither.
	for (auto [feature, answer] : std::vector<std::pair<const char8*, bool>> {
	         {"hasOperator", true}, {"hasParam:Comp:Ratio", true}, {"hasParam:Comp:GainReductionMax", true},
	         {"hasParam:bypass", true}, {"hasParam:Comp:Knee", false}})
		EXPECT_EQ (compressor->queryFeature (feature), answer) << feature;
	EXPECT_STREQ (compressor->getParameterControlKey (4209), "comp");

	// The reset takes the seven settings to their defaults, never the read-outs.
	for (const char8* name : KpxCtrlCompressor::kNames)
		compressor->getValueByPath (name)->setNormalizedAndNotify (0.9f, true);
	// All eleven values stand at 0.9, which is neither of the defaults checked below.
	// "Comp:GainReductionMax" is the ninth name, past the seven settings, and has to keep its 0.9.
	EXPECT_TRUE (compressor->loadDefaultPreset ());
	EXPECT_FLOAT_EQ (compressor->getValueByPath ("Comp:Ratio")->getNormalized (), 0.25f);
	EXPECT_FLOAT_EQ (compressor->getValueByPath ("Comp:Threshold")->getNormalized (), 0.75f);
	EXPECT_FLOAT_EQ (compressor->getValueByPath ("Comp:GainReductionMax")->getNormalized (), 0.9f);

	// A stored state brings the table back (rebuilt on load) and the name.
	FAttributes stored;
	ASSERT_TRUE (compressor->storeAttributes (stored));
	auto reopened = IPtr<KpxCtrlCompressor>::adopt (new KpxCtrlCompressor);
	// A different name is set first, so that the check after the load shows loadAttributes putting
	// the fixed one back.
	reopened->setDisplayName (u"Other");
	ASSERT_TRUE (reopened->loadAttributes (stored));
	// The table holds the plug-in's own ID, 8, and not the tag 4209.
	EXPECT_EQ (reopened->lookupParameterId ("Comp:Ratio"), 8);
	EXPECT_EQ (reopened->getDisplayName (), String ("Channel Compressor"));

	IPtr<UMenu> menu;
	contextMenu (*compressor, menu);
	EXPECT_EQ (String (menu->getItem (0)->getTitle ()), String ("Deactivate Compressor"));
	auto source = IPtr<KpxCtrlCompressor>::adopt (new KpxCtrlCompressor);
	source->getValueByPath ("Comp:Attack")->setNormalizedAndNotify (0.6f, true);
	// Without "duplicate" the drop is a move: the target takes the attack value and the source
	// ends up bypassed.
	EXPECT_EQ (drop (*compressor, source.get (), 0), 1);
	EXPECT_FLOAT_EQ (compressor->getValueByPath ("Comp:Attack")->getNormalized (), 0.6f);
	EXPECT_EQ (source->getValueByPath ("bypass")->getValue (), 1);
}
