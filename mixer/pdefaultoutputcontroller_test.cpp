// The default-output controller: values asked for follow the first output
// channel when it is replaced or goes, and never keep a removed channel's
// value.
#include "mixer/pdefaultoutputcontroller.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/testsupport/iochannelrig.h"

#include "core/iptr.h"
#include "values/uvalueproxy.h"

#include <gtest/gtest.h>

using namespace EngineTest;

TEST (DefaultOutputController, ViewsOnTheDefaultOutputSurviveItsReplacement)
{
	IOChannelRig rig (4);
	KPXMixerDevice& mixer = *rig.mixer;
	PDefaultOutputController* controller = mixer.getDefaultOutputController ();
	ASSERT_NE (controller, nullptr);
	EXPECT_EQ (static_cast<IController*> (controller), mixer.getSubController ("defaultOutputChannel"));
	EXPECT_EQ (PDefaultOutputController::getInstance (), controller);

	// No output channel: nothing found, nothing kept.
	EXPECT_EQ (controller->findValue ("volume"), nullptr);
	EXPECT_EQ (controller->countProxies (), 0);
	EXPECT_EQ (controller->getObject ("anything"), nullptr);

	ASSERT_NE (mixer.createOutputBusOfType (u"Main", ASpeakerArrangement::kStereo, false), nullptr);
	ASSERT_NE (mixer.createOutputBusOfType (u"Cue", ASpeakerArrangement::kStereo, false), nullptr);
	KPXChannel* main = mixer.getOutputChannel (0);
	KPXChannel* cue = mixer.getOutputChannel (1);
	main->findValue ("volume")->setValue (100);
	cue->findValue ("volume")->setValue (40);

	// A value the channel has: a proxy, the same one next time; a name it
	// does not know: null, nothing kept.
	auto* volume = FCast<UValueProxy> (controller->findValue ("volume"));
	ASSERT_NE (volume, nullptr);
	EXPECT_EQ (controller->findValue ("volume"), volume);
	EXPECT_EQ (controller->findValue ("no such value"), nullptr);
	EXPECT_EQ (controller->countProxies (), 1);
	EXPECT_EQ (volume->getSourceValue (), main->findValue ("volume"));
	EXPECT_EQ (volume->getValue (), 100);

	// A view holds the proxy; the first output channel goes: the proxy is
	// on the next one before the channel is gone.
	IPtr<UValue> view = sharePtr<UValue> (volume);
	ASSERT_TRUE (mixer.removeChannel (main));
	EXPECT_EQ (mixer.getOutputChannel (0), cue);
	EXPECT_EQ (volume->getSourceValue (), cue->findValue ("volume"));
	EXPECT_EQ (view->getValue (), 40);

	// The last one goes: the proxy lets go of it.
	ASSERT_TRUE (mixer.removeChannel (cue));
	EXPECT_EQ (volume->getSourceValue (), nullptr);

	// A new output channel: the same proxy takes it.
	ASSERT_NE (mixer.createOutputBusOfType (u"Main", ASpeakerArrangement::kStereo, false), nullptr);
	EXPECT_EQ (volume->getSourceValue (), mixer.getOutputChannel (0)->findValue ("volume"));
	rig.root->resumeAllPending ();
}
