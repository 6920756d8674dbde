#include "live/vxmtccontroller.h"

#include "app/project/projecttestsupport.h"
#include "devices/studio/pstudio.h"
#include "editors/transport/transportdevice.h"
#include "midi/midi_testsupport.h"
#include "midi/sync/tmtcgenerator.h"
#include "midi/sync/tmtcreader.h"
#include "ui/controllers/uvaluecontainer.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

namespace {

/** A studio with a time-code reader on the loopback MIDI system, a project
 * document as the active project and the transport device. */
struct TimecodeRig
{
	projecttest::ProjectScope scope;
	miditest::SystemRig midi {false};
	PStudio studio;
	TMtcReader* reader = new TMtcReader;
	IPtr<TransportDevice> transportDevice = IPtr<TransportDevice>::adopt (new TransportDevice);
	IPtr<PArrangement> document = projecttest::makeProject (1);
	double clock = 5.0;

	TimecodeRig ()
	{
		midi.device->openPorts ();
		EXPECT_TRUE (studio.addDevice (reader, 0));
		reader->openPorts ();
		MProject::instance ()->setActiveRoot (document->getRoot ());
	}
	~TimecodeRig ()
	{
		reader->closePorts ();
		document = nullptr;
	}
	/** Codes two frames apart at 25 fps from a frame count, as a console
	 * sends them; enough of them lock the reader. */
	void run (int32 startFrame, int32 count)
	{
		for (int32 i = 0; i < count; i++)
		{
			const int32 f = startFrame + 2 * i;
			const int64 fields[7] = {0, f / 90000, (f / 1500) % 60, (f / 25) % 60, f % 25, 0, 0};
			for (int32 piece = 0; piece < 8; piece++)
			{
				auto event = IPtr<PMidiEvent>::adopt (
				    new PMidiEvent (0xF1, TMTCGenerator::quarterFrameData (fields, piece, TTimeDomain::kFrames25), 0));
				event->setStart (clock);
				clock += 0.01;
				reader->receiveMidiEvent (0, event.get ());
			}
		}
	}
	double start () const { return document->getArrangeSetup ()->start.seconds (); }
};

} // namespace

// The switch makes the reader listen; the indicator is the reader's own
// value under exactly its name.
TEST (TimecodeController, TheSwitchMakesTheReaderListenAndTheIndicatorIsForwarded)
{
	TimecodeRig rig;
	auto controller = adoptPtr (new VXMtcController);
	ASSERT_EQ (controller->getReader (), rig.reader);
	UValue* enable = controller->findValue ("enableMTC");
	ASSERT_TRUE (enable);
	EXPECT_EQ (enable->getValue (), 0);
	enable->setValueAndNotify (1);
	EXPECT_TRUE (rig.reader->isMonitoring ());
	enable->setValueAndNotify (0);
	EXPECT_FALSE (rig.reader->isMonitoring ());

	EXPECT_EQ (controller->findValue ("receivingTimecode"), rig.reader->getValueByPath ("receivingTimecode"));
	EXPECT_EQ (controller->findValue ("receivingTimecodeX"), nullptr);

	// A new controller shows the reader's switch.
	rig.reader->setMonitor (true);
	auto second = adoptPtr (new VXMtcController);
	EXPECT_EQ (second->findValue ("enableMTC")->getValue (), 1);
}

// Without a reader the switch stays off and does nothing.
TEST (TimecodeController, WithoutAReaderNothingIsSwitched)
{
	projecttest::ProjectScope scope;
	PStudio studio;
	auto controller = adoptPtr (new VXMtcController);
	EXPECT_EQ (controller->getReader (), nullptr);
	controller->findValue ("enableMTC")->setValueAndNotify (1);
	EXPECT_EQ (controller->findValue ("receivingTimecode"), nullptr);
	EXPECT_FALSE (syncProjectStartToTimecode (false, true));
}

// At punch-in the project start follows the incoming code when it lies
// 0.2 s or more away; nothing happens while no code arrives.
TEST (TimecodeController, TheProjectStartFollowsTheCodeFromTwoTenthsOfASecond)
{
	TimecodeRig rig;
	rig.reader->setMonitor (true);
	EXPECT_FALSE (syncProjectStartToTimecode (false, false)) << "no code yet";
	EXPECT_TRUE (syncProjectStartToTimecode (true, true)) << "forced";
	EXPECT_EQ (rig.start (), 0.0);

	rig.run (250, 20);
	ASSERT_EQ (rig.reader->getState (), TMtcReader::kLocked);
	const double code = rig.reader->getReceivedSeconds ();
	EXPECT_TRUE (syncProjectStartToTimecode (true, false));
	EXPECT_EQ (rig.start (), 0.0) << "a query changes nothing";

	struct Case
	{
		double away;
		bool moves;
	};
	const Case cases[] = {{0.1, false}, {-0.1, false}, {0.3, true}, {-0.25, true}};
	for (const Case& c : cases)
	{
		rig.document->getArrangeSetup ()->start = TTime (secondsDomain, code + c.away);
		EXPECT_TRUE (syncProjectStartToTimecode (false, false));
		EXPECT_DOUBLE_EQ (rig.start (), c.moves ? code : code + c.away) << c.away;
		if (c.moves)
		{
			EXPECT_DOUBLE_EQ (rig.transportDevice->getProjectStart ().seconds (), code);
		}
	}
}
