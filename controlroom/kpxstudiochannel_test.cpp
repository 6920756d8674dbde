// The studio channel beside a running control room: its exclusive sources
// (and the rewiring that suspends the rule), talkback into the studio and
// the dim on its input filter, its position features and layout code, the
// studio-send commands and context menu for this studio alone, its cue feed
// on the samples, and its direct-monitoring node.
#include "controlroom/kpxstudiochannel.h"
#include "controlroom/testsupport/controlroomrig.h"

#include "editors/mixerstrip/kpxchannelstrip.h"
#include "mixer/kpxdirectmonitoring.h"
#include "engine/testsupport/allocationtrap.h"
#include "plugins/builtin/kpxctrlinputfilter.h"
#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/plugintestsupport.h"
#include "ui/menus/umenu.h"

#include "core/fmessage.h"
#include "core/updatehandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace ControlRoomTest;

namespace
{
/** A studio of the rig's control room with its three sources and its
 * talkback switch bound to values of its own, as the device binds them to
 * output-slot switches. */
struct StudioRig
{
	StudioSendRig s;
	KpxStudioChannel* studio = nullptr;
	UValue sources[3];
	UValue merger;

	explicit StudioRig (int32 type = ASpeakerArrangement::kMonoType)
	{
		studio = new KpxStudioChannel (u"Studio 1", s.r.device, 1, type);
		s.r.device->addChannel (studio);
		studio->setRewiring (true);
		for (int32 i = 0; i < 3; i++)
			studio->getSourceValue (i).setSource (&sources[i]);
		studio->getInputMergerProxy ().setSource (&merger);
		studio->setRewiring (false);
	}
	int32 on (int32 source) { return studio->getSourceValue (source).getValue (); }
};

struct StudioModuleTest : plugtest::ModuleTest
{
};

/** The deferred changes delivered (the main loop's part). */
void deliver ()
{
	UpdateHandler::instance ()->flushDeferred (nullptr);
}

double decibels (float gain)
{
	return 20.0 * std::log10 (static_cast<double> (gain));
}
} // namespace

TEST (StudioChannel, SourcesAreExclusiveOutsideRewiring)
{
	StudioRig t;
	KpxStudioChannel& studio = *t.studio;
	using S = KpxStudioChannel;
	struct Step
	{
		const char* what;
		int32 source;
		int32 value;
		int32 ext, aux, mix;
	} steps[] = {
	    {"aux on", S::kAuxSource, 1, 0, 1, 0},
	    {"mix on switches aux off", S::kMixSource, 1, 0, 0, 1},
	    {"external on switches mix off", S::kExternalSource, 1, 1, 0, 0},
	    {"the only source off: aux comes on", S::kExternalSource, 0, 0, 1, 0},
	    {"aux itself off: it comes on again", S::kAuxSource, 0, 0, 1, 0},
	};
	for (const Step& step : steps)
	{
		SCOPED_TRACE (step.what);
		studio.getSourceValue (step.source).setValueAndNotify (step.value);
		EXPECT_EQ (t.on (S::kExternalSource), step.ext);
		EXPECT_EQ (t.on (S::kAuxSource), step.aux);
		EXPECT_EQ (t.on (S::kMixSource), step.mix);
	}
	// While the device rewires, several sources may be on at once.
	studio.setRewiring (true);
	studio.getSourceValue (S::kMixSource).setValueAndNotify (1);
	studio.getSourceValue (S::kExternalSource).setValueAndNotify (1);
	EXPECT_EQ (t.on (S::kAuxSource) + t.on (S::kMixSource) + t.on (S::kExternalSource), 3);
	studio.setRewiring (false);
	// Its parameters: the six own rows first, the channel's tags reachable.
	EXPECT_EQ (studio.getParameterValue (S::kInputAuxProxyTag), &studio.getSourceValue (S::kAuxSource));
	EXPECT_EQ (studio.getParameterValue (S::kVolumeMergerTag), &studio.getTalkbackLevel ());
	EXPECT_EQ (studio.getParameterTag (5), S::kInputAuxProxyTag);
	EXPECT_NE (studio.getParameterValue (PDeviceNode::kVolumeTag), nullptr);
	for (const char* path : {"solo", "recordEnable", "monitor", "writeEnable", "readEnable", "selected"})
		EXPECT_EQ (studio.getValueByPath (path), nullptr) << path;
	for (const char* path : {"commandCopyLevels", "commandAdjustLevels", "inputVuProxy1", "inputVuProxy3", "volume"})
		EXPECT_NE (studio.getValueByPath (path), nullptr) << path;
	EXPECT_EQ (studio.getValueByPath ("inputVuProxy4"), nullptr);
}

TEST (StudioChannel, FeaturesAndLayoutCodeFollowItsPlace)
{
	StudioRig t;
	KpxStudioChannel& studio = *t.studio;
	struct Feature
	{
		const char* name;
		bool answer;
	} features[] = {{"isStudio1", true}, {"isStudio2", false}, {"isStudio", false}, {"laststudio", true},
	                {"studioChannel", true}, {"hasSource", false}, {"hasTalkback", false}};
	for (const Feature& feature : features)
		EXPECT_EQ (studio.queryFeature (feature.name), feature.answer) << feature.name;
	// External inputs wired (the proxy has a final source) and the last studio.
	UValue* config = studio.getValueByPath ("inputConfig");
	ASSERT_NE (config, nullptr);
	EXPECT_EQ (config->getValue (), 3);
	EXPECT_EQ (config->getMax (), 3);
	// A second studio: the first is no longer the last.
	auto* second = new KpxStudioChannel (u"Studio 2", t.s.r.device, 2, 0);
	t.s.r.device->addChannel (second);
	EXPECT_FALSE (studio.queryFeature ("laststudio"));
	EXPECT_TRUE (second->queryFeature ("isStudio2"));
	EXPECT_EQ (studio.getValueByPath ("inputConfig")->getValue (), 1);
	EXPECT_EQ (second->getValueByPath ("inputConfig")->getValue (), 2) << "no external inputs wired";
	EXPECT_NE (studio.getComponentByName ("device"), nullptr);
	auto view = IPtr<CmObject>::adopt (studio.createView (PChannelStrip::kNormalStripKind));
	ASSERT_NE (FCast<KPXChannelStrip> (view.get ()), nullptr);
	EXPECT_EQ (FCast<KPXChannelStrip> (view.get ())->getTemplateName (), "KPXControlRoomStudioChannel");
	EXPECT_NE (studio.getComponentByName ("inserts"), nullptr);
	// 10.2 is taken as 5.1.
	studio.setInputArrangementType (28);
	ASpeakerArrangement input;
	studio.getInputArrangement (input);
	EXPECT_EQ (input.getType (), 15);

	// Outside a control room: no commands, the last studio, position 0.
	auto lone = IPtr<KpxStudioChannel>::adopt (new KpxStudioChannel (u"Lone", nullptr, 1, 0));
	EXPECT_TRUE (lone->queryFeature ("laststudio"));
	EXPECT_TRUE (lone->queryFeature ("isStudio0"));
	EXPECT_FALSE (lone->queryFeature ("hasReturns"));
	EXPECT_FALSE (lone->runCommand (KpxStudioChannel::kEnableSendsTag));
	EXPECT_EQ (lone->getComponentByName ("device"), nullptr);
	lone->removeProcessing ();
}

TEST (StudioChannel, CommandsAndContextMenuActForThisStudio)
{
	StudioRig t;
	KpxStudioChannel& studio = *t.studio;
	ASlot* first = StudioSendRig::send (t.s.a, 0);
	ASlot* second = StudioSendRig::send (t.s.a, 1);
	// Two studios would ask for all; this studio's commands never ask.
	KpxControlRoomDevice::setConfirmHandler ([] (const char8*) { return 2; });
	studio.getValueByPath ("commandEnableSends")->setValueAndNotify (1);
	EXPECT_TRUE (first->isOn ());
	EXPECT_FALSE (second->isOn ()) << "only this studio's send";
	EXPECT_FALSE (StudioSendRig::send (t.s.b, 0)->isOn ()) << "only selected channels";
	studio.getValueByPath ("commandCopyLevels")->setValueAndNotify (1);
	EXPECT_FLOAT_EQ (first->getLevel (), t.s.a->getVolumeValue ().getGain ());
	// A change to 0 runs nothing.
	studio.getValueByPath ("commandDisableSends")->setValueAndNotify (0);
	EXPECT_TRUE (first->isOn ());

	// The context menu: a separator, then the studio's submenu.
	auto menu = IPtr<UMenu>::adopt (new UMenu);
	FMessage context ("ContextMenu");
	context.setObject ("Menu", menu.get (), false);
	EXPECT_EQ (studio.handleMessage (&context), 1);
	ASSERT_EQ (menu->countItems (), 2);
	EXPECT_TRUE (menu->getItem (0)->isSeparator ());
	UMenu* sub = menu->getItem (1)->getSubMenu ();
	ASSERT_NE (sub, nullptr);
	const int32 tags[] = {0, 0, 4132, 4127, 4128, 0, 4130, 4131, 0, 4129};
	ASSERT_EQ (sub->countItems (), 10);
	for (int32 i = 0; i < 10; i++)
	{
		EXPECT_EQ (sub->getItem (i)->getTag (), tags[i]) << i;
		// Each command can be chosen as the menu shows it (unanswered, all
		// showed dead); the heading and separators stay grey.
		EXPECT_EQ (sub->getItem (i)->updateEnabled (), tags[i] != 0) << i;
	}
	EXPECT_FALSE (sub->getItem (0)->isEnabled ());
	// Choosing an item runs its command.
	auto select = IPtr<FMessage>::adopt (new FMessage ("MenuSelect"));
	select->setInt ("Tag", KpxStudioChannel::kDisableSendsTag);
	EXPECT_EQ (studio.handleMessage (select.get ()), 1);
	EXPECT_FALSE (first->isOn ());
	KpxControlRoomDevice::setConfirmHandler ([] (const char8*) { return 1; });
}

TEST (StudioChannel, CueFeedReachesItsOutputsOnTheSamples)
{
	StudioRig t;
	ControlRoomRig& r = t.s.r;
	KpxStudioChannel& studio = *t.studio;
	ASSERT_NE (studio.getOutputUnit (), nullptr);
	KpxOpBus* outputs = studio.getOutputBus ();
	ASSERT_NE (outputs, nullptr);
	EXPECT_LT (outputs->getBusId (), 0);
	EXPECT_TRUE (studio.canConnectTo (outputs));
	// The main mix feeds the studio through the main output's first output
	// slot (where the control room took it); the studio's outputs play on
	// the monitor's pin, which the control room leaves.
	auto* pins = FCast<KpxOpTiroxOutputBus> (static_cast<FObject*> (outputs));
	ASSERT_NE (pins, nullptr);
	ASSERT_GT (pins->getPinCount (), 0);
	KpxProcessChannel* main = r.mainOut->getProcessChannel ();
	r.rig.edit ();
	r.room ()->getProcessChannel ()->setMainOutputTarget (nullptr);
	r.monitor->getOutputBus ()->getPin (0)->disconnect (r.monitorPort->unknown ());
	pins->getPin (0)->connect (r.monitorPort->unknown ());
	r.rig.commit ();
	main->setOutputTarget (0, studio.getInputBus ());
	for (float fader : {1.f, 0.5f, 0.f})
	{
		SCOPED_TRACE (fader);
		studio.getVolumeValue ().setGain (fader);
		EXPECT_EQ (r.settleAndStepTrapped (), 0);
		EXPECT_NEAR (r.ratio (), studio.getVolumeValue ().getGain (), 1e-3);
	}
	main->setOutputTarget (0, r.room ()->getOwnInputBus ());
	r.rig.edit ();
	pins->getPin (0)->disconnect (r.monitorPort->unknown ());
	r.monitor->getOutputBus ()->getPin (0)->connect (r.monitorPort->unknown ());
	r.room ()->getProcessChannel ()->setMainOutputTarget (r.monitor->getOutputBus ());
	r.rig.commit ();
}

TEST_F (StudioModuleTest, TalkbackDimsTheCueFeedThroughTheInputFilter)
{
	StudioRig t;
	KpxStudioChannel& studio = *t.studio;
	KpxControlRoomDevice& device = *t.s.r.device;
	KpxCtrlInputFilter* filter = studio.getInputFilter ();
	ASSERT_NE (filter, nullptr) << "the test module's input filter stands in";
	KPXVolumeValue& dim = device.getTalkbackDimValue ();
	UValue& talkback = device.getTalkbackValue ();
	UValue& merger = studio.getInputMergerProxy ();
	dim.setGain (0.25f);
	deliver ();

	// Talkback selected on, the switch pressed: talkback reaches the studio
	// and the cue feed takes the dim (as the filter's gain can hold it).
	studio.getInputMergerSelected ().setValueAndNotify (1);
	deliver ();
	talkback.setValueAndNotify (1);
	deliver ();
	EXPECT_EQ (merger.getValue (), 1);
	EXPECT_NEAR (decibels (filter->getLinearInputGain ()), decibels (dim.getGain ()), 0.05);
	EXPECT_NEAR (dim.getGain (), filter->quantizeLinearGain (0.25f), 1e-3);
	// The switch released: the merger goes off and the gain is unity again.
	talkback.setValueAndNotify (0);
	deliver ();
	EXPECT_EQ (merger.getValue (), 0);
	EXPECT_NEAR (decibels (filter->getLinearInputGain ()), 0.0, 0.05);

	// A dim that already holds its quantised level still applies (the
	// stored level does not change, so no change would be heard).
	dim.setGain (filter->quantizeLinearGain (dim.getGain ()));
	deliver ();
	talkback.setValueAndNotify (1);
	deliver ();
	EXPECT_NEAR (decibels (filter->getLinearInputGain ()), decibels (dim.getGain ()), 0.05);
	// Below -48 dB the filter goes to its lowest gain.
	dim.setGain (0.001f);
	deliver ();
	filter->setDecibelProxyValue (0.001f);
	const float lowest = filter->getLinearInputGain ();
	filter->setDecibelProxyValue (1.f);
	dim.setGain (0.002f); // -54 dB, applied while talkback is on
	deliver ();
	EXPECT_FLOAT_EQ (filter->getLinearInputGain (), lowest);

	// Talkback selected off: the merger follows, the gain returns to unity.
	studio.getInputMergerSelected ().setValueAndNotify (0);
	deliver ();
	EXPECT_EQ (merger.getValue (), 0);
	EXPECT_NEAR (decibels (filter->getLinearInputGain ()), 0.0, 0.05);
	talkback.setValueAndNotify (0);
	deliver ();
}

TEST (StudioChannel, DirectMonitoringNodeCarriesTheTalkbackLevel)
{
	StudioRig t;
	KpxStudioChannel& studio = *t.studio;
	KPXMixerDevice* mixer = t.s.r.rig.mixer;
	EXPECT_EQ (studio.getStudioMonitorNode (), nullptr);
	// The device layer that monitors directly gives the mixer its root.
	auto manager = IPtr<KpxDirectMonitoringRoot>::adopt (new KpxDirectMonitoringRoot);
	mixer->setDirectMonitoringRoot (manager.get ());
	studio.attachDirectMonitoring ();
	KpxDirectMonitoringGainNode* node = studio.getStudioMonitorNode ();
	ASSERT_NE (node, nullptr);
	EXPECT_TRUE (mixer->getDirectMonitoringRoot ()->hasNode (node));
	EXPECT_FLOAT_EQ (node->getGain (), 1.f);
	studio.getTalkbackLevel ().setGain (0.5f);
	EXPECT_NEAR (node->getGain (), studio.getTalkbackLevel ().getGain (), 1e-6);
	studio.resetDirectMonitoring ();
	EXPECT_FLOAT_EQ (node->getGain (), 1.f);
	studio.updateDirectMonitoring ();
	EXPECT_NEAR (node->getGain (), studio.getTalkbackLevel ().getGain (), 1e-6);
	studio.detachDirectMonitoring ();
	EXPECT_EQ (studio.getStudioMonitorNode (), nullptr);

	// The node leaves the root it joined, whichever mixer is current when
	// the channel detaches (one made since, with no root of its own).
	const int32 before = manager->countNodes ();
	studio.attachDirectMonitoring ();
	ASSERT_TRUE (manager->hasNode (studio.getStudioMonitorNode ()));
	KPXMixerDevice* later = new KPXMixerDevice (t.s.r.rig.root);
	ASSERT_EQ (KPXMixerDevice::getInstance (), later);
	studio.detachDirectMonitoring ();
	EXPECT_EQ (manager->countNodes (), before);
	later->release ();
	mixer->setDirectMonitoringRoot (nullptr);
}
