// The shipped skin's record panel and mixdown dialog: the naming switches
// and the mixdown's choices are "checkbox" elements, built as check boxes,
// the record switch and the warning lamp controls bound to the panel's
// values; a click on one changes its value as the user means it.
#include "live/vxrecordpanelcontroller.h"

#include "live/vxrecorddata.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "editors/transport/transportdevice.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "platform/headless/headlesseventhandler.h"
#include "storage/fnpath.h"
#include "transport/transport_testsupport.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucheckbox.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uviewtestsupport.h"

#include "vdtest/tempfolder.h"

#include "ui/skins/skintestsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

/** Free bytes enough for hours of recording. */
struct RecordSwitchVolumes : KpxRecordVolumes
{
	FNPath* getVolumeRoot (const FPath& path) override { return new FNPath (static_cast<const FNPath&> (path)); }
	bool getFreeBytes (const FPath&, uint64& bytes) override
	{
		bytes = uint64 (1) << 40;
		return true;
	}
	bool holdsLargeFiles (const FPath&) override { return true; }
	int64 getMilliseconds () override { return 0; }
};

/** The headless platform, the transport on a manual clock and an audio
 * system with one armed track, and the shipped skin in a wizard of its own
 * (the current one while the test runs). */
struct RecordSwitchRig
{
	uitest::HeadlessScope headless;
	UController controller {1};
	transporttest::Rig transport;
	vdtest::TempFolder folder;
	RecordSwitchVolumes volumes;
	IPtr<KpxDeck> deck = IPtr<KpxDeck>::adopt (new KpxDeck);
	IPtr<TransportDevice> transportDevice = IPtr<TransportDevice>::adopt (new TransportDevice);
	IPtr<VXRecordData> recordData = IPtr<VXRecordData>::adopt (new VXRecordData);
	UIWizard wizard;
	UIWizard* previousWizard = UIWizard::setCurrent (&wizard);
	bool loaded = false;

	RecordSwitchRig ()
	{
		deck->getRecordTime ().setVolumes (&volumes);
		deck->setChannelCollector ([] (void*, std::vector<KpxRecordChannel>& channels) { channels.push_back ({nullptr, 1, true}); },
		                           nullptr);
		auto path = adoptPtr (new FNPath (FPath::kFolder));
		path->setNativePath (folder.path ().string ().c_str ());
		deck->setRecordFolder (path.get ());
		deck->updateRecordTime (false);
		std::string error;
		loaded = uitest::loadSkinFolder (wizard, std::string (VD_SHARE_DIR) + "/Skins/skin", error);
		EXPECT_TRUE (loaded) << error;
	}
	~RecordSwitchRig ()
	{
		UIWizard::setCurrent (previousWizard);
		deck->setRecordLocked (false);
		UpdateHandler::instance ()->flushDeferred (nullptr);
	}
	void idle (int32 ms = 20)
	{
		UpdateHandler::instance ()->flushDeferred (nullptr);
		headless.platform ().advance (ms);
	}
	/** A press and a release in the middle of the view (its window at the
	 * screen's origin); the check box tracks in its own loop meanwhile. */
	void click (UView& view)
	{
		UPoint where (view.getFrame ().getWidth () / 2, view.getFrame ().getHeight () / 2);
		view.localToScreen (where);
		auto event = [where] (HeadlessEvent::Kind kind) {
			HeadlessEvent e;
			e.kind = kind;
			e.where = Point (where.x, where.y);
			return e;
		};
		headless.platform ().postEvent (event (HeadlessEvent::kMouseDown));
		headless.platform ().postEvent (event (HeadlessEvent::kMouseUp), 40);
		headless.platform ().advance (100);
	}
};

/** The check box of the template bound to the value, or null. */
UCheckBoxBase* recordSwitchBoundTo (UView& root, UValue* value)
{
	return uitest::findBoundControl<UCheckBoxBase> (root, value);
}

} // namespace

TEST (RecordPanelSwitches, BindToThePanelsValuesAndAClickChangesThem)
{
	RecordSwitchRig rig;
	ASSERT_TRUE (rig.loaded);
	auto panel = adoptPtr (new VXRecordPanelController (rig.recordData.get ()));
	auto view = IPtr<UBaseView>::adopt (rig.wizard.createTemplateView ("VXRecordPanel", panel.get ()));
	ASSERT_TRUE (view);
	for (const char8* name : {"lock", "productionInFileName", "artistInFileName", "artistInSubFolder"})
		EXPECT_TRUE (recordSwitchBoundTo (*view, panel->findValue (name))) << name;
	for (const char8* name : {"record", "remainingRecordTimeWarning"})
		EXPECT_TRUE (uitest::findBoundControl<UControl> (*view, panel->findValue (name))) << name;

	auto window = sharePtr (new uitest::TestWindow (view->getFrame (), UWindow::kWindowStyle, u"Record",
	                                                UWindow::kDocumentWindow));
	window->addView (view.get ());
	view->addRef (); // the window's reference
	ASSERT_TRUE (window->open ());
	rig.idle ();

	// The naming switches change the record data.
	struct Case
	{
		const char8* name;
		int32 flag;
	};
	const Case cases[] = {{"productionInFileName", VXRecordData::kProductionForFile},
	                      {"artistInFileName", VXRecordData::kArtistForFile},
	                      {"artistInSubFolder", VXRecordData::kArtistForFolder}};
	for (const Case& c : cases)
	{
		UCheckBoxBase* box = recordSwitchBoundTo (*view, panel->findValue (c.name));
		ASSERT_TRUE (box) << c.name;
		const bool before = rig.recordData->hasFlag (c.flag);
		rig.click (*box);
		rig.idle ();
		EXPECT_NE (rig.recordData->hasFlag (c.flag), before) << c.name;
		EXPECT_EQ (box->isOn (), !before) << c.name;
	}

	// The record switch starts recording.
	UValue* recordValue = panel->findValue ("record");
	UControl* record = uitest::findBoundControl<UControl> (*view, recordValue);
	ASSERT_TRUE (record);
	EXPECT_EQ (recordValue->getValue (), 0);
	rig.click (*record);
	rig.transport.runUntil (rig.transport.now () + 0.1);
	EXPECT_TRUE (rig.transport.transport->isRecording ());
	EXPECT_EQ (recordValue->getValue (), 1);
	window->doClose ();
}

TEST (RecordPanelSwitches, TheMixdownDialogsChoicesAreCheckBoxes)
{
	RecordSwitchRig rig;
	ASSERT_TRUE (rig.loaded);
	auto view = IPtr<UBaseView>::adopt (rig.wizard.createTemplateView ("VXAudioMixdown", nullptr));
	ASSERT_TRUE (view);
	// Its four choices, beside the headings and the line on the file.
	int32 choices = 0;
	for (UView* child : view->getChildren ())
		choices += FCast<UCheckBoxBase> (child) ? 1 : 0;
	EXPECT_EQ (choices, 4);
}
