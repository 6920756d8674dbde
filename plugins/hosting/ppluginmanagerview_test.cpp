#include "plugins/hosting/ppluginmanagerview.h"

#include "plugins/builtin/kpxctrlpannertestrig.h"
#include "plugins/builtin/kpxplugpanner.h"

#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/kpxpluginfomanager.h"
#include "plugins/hosting/plugintestsupport.h"

#include "components/fcomponentregistry.h"
#include "devices/studio/pstudio.h"
#include "engine/bus/kpxopbus.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/drivenroot.h"
#include "framework/preferences/gpluginsview.h"
#include "framework/preferences/gservicesview.h"
#include "components/fservicemanager.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/utextbutton.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/uscheme.h"
#include "values/uvalue.h"
#include "ui/views/umultipane.h"

namespace {

struct PluginManagerViewTest : plugtest::ModuleTest
{
	ProjectFilterHandlerQuery before = setProjectFilterHandlerQuery (nullptr);
	~PluginManagerViewTest () override { setProjectFilterHandlerQuery (before); }

	static std::vector<std::u16string> titles (UMultiPane& pane)
	{
		std::vector<std::u16string> out;
		for (int32 i = 0; i < pane.getPaneCount (); i++)
			out.emplace_back (pane.getPane (i)->getName ().text16 ());
		return out;
	}
	static std::u16string text (const String& value) { return value.text16 (); }
};

} // namespace

TEST_F (PluginManagerViewTest, PagesByWhatTheHostHas)
{
	struct Case
	{
		bool filters;
		std::vector<std::u16string> pages;
	};
	const Case cases[] = {
	    {false, {u"KPX Plug-ins", u"Audio-Codec Plug-ins", u"Virtual File System Plug-ins"}},
	    {true,
	     {u"KPX Plug-ins", u"Audio-Codec Plug-ins", u"Project Import-Export Plug-ins", u"Virtual File System Plug-ins"}},
	};
	// A scheme to measure the titles in, as the program has its skin's.
	struct SchemeScope
	{
		IPtr<UScheme> previous = IPtr<UScheme>::share (UScheme::getCurrent ());
		IPtr<UScheme> scheme = adoptPtr (new UScheme);
		SchemeScope () { UScheme::setCurrent (scheme.get ()); }
		~SchemeScope () { UScheme::setCurrent (previous.get ()); }
	} skin;
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << "filters " << c.filters);
		setProjectFilterHandlerQuery (c.filters ? +[] { return true; } : nullptr);
		auto view = adoptPtr (new PPluginManagerView);
		EXPECT_EQ (view->getFrame ().getWidth (), 500);
		UMultiPane* pane = view->getPane ();
		ASSERT_NE (pane, nullptr);
		EXPECT_EQ (titles (*pane), c.pages); // no services registered: no program page
		// Only the first page has the manager's columns and buttons.
		for (int32 i = 0; i < pane->getPaneCount (); i++)
		{
			auto* list = FCast<GPluginsView> (pane->getPane (i));
			ASSERT_NE (list, nullptr);
			UColumnList* columns = list->getColumns ();
			const bool first = i == 0;
			EXPECT_EQ (list->getUpdateButton () != nullptr, first);
			EXPECT_EQ (columns->count (), first ? 14 : 11);
			EXPECT_EQ (columns->findColumnByTitle (ConstString (u"Prefetchable")) != nullptr, first);
			if (first)
			{
				EXPECT_EQ (text (columns->columnAt (11)->getTitle ()), u"Latency");
				EXPECT_EQ (text (columns->columnAt (12)->getTitle ()), u"I/O");
				// Each title shows whole in the header (its font, the
				// label's inset and the clip's margin), the manager's too.
				UScheme* scheme = skin.scheme.get ();
				for (int32 at = 0; at < columns->count (); at++)
				{
					const UColumn* column = columns->columnAt (at);
					EXPECT_GE (column->getWidth (),
					           scheme->getFont (13).getStringWidth (column->getDisplayTitle ().text16 ()) + 12)
					    << String (column->getTitle ()).text8 ();
				}
				EXPECT_FALSE (columns->findColumn (UPluginsMatrixDef::kWebsite)->isVisible ());
				EXPECT_FALSE (columns->findColumn (UPluginsMatrixDef::kContact)->isVisible ());
				// "Update" and the manager's buttons in one row above the
				// table, inside the page, none over another ("pdate" once
				// ran off the page's left edge, and the manager's second
				// button hid under the table's header).
				const URect& table = list->getMatrix ()->getFrame ();
				int32 right = 0;
				for (UView* child : list->getChildren ())
				{
					if (child == list->getMatrix ())
						continue;
					const URect& f = child->getFrame ();
					EXPECT_GE (f.left, right) << String (child->getName ()).text8 ();
					EXPECT_LE (f.bottom, table.top) << String (child->getName ()).text8 ();
					right = f.right;
					int32 inner = 0;
					for (UView* button : child->getChildren ())
					{
						const URect& b = button->getFrame ();
						EXPECT_GE (b.left, inner) << String (button->getName ()).text8 ();
						EXPECT_LE (b.right, f.getWidth ()) << String (button->getName ()).text8 ();
						EXPECT_LE (b.bottom, f.getHeight ()) << String (button->getName ()).text8 ();
						inner = b.right;
					}
				}
				EXPECT_GT (right, 0);
				// The test module's plug-ins are listed.
				bool gain = false;
				for (int32 row = 0; row < list->getDefinition ()->countRows (); row++)
					gain = gain || list->getDefinition ()->getDescription (row)->getClassId () == vdtestfx::gainId;
				EXPECT_TRUE (gain);
			}
		}
	}

	// The window and its panel.
	auto editor = adoptPtr (new PPluginManagerEditor);
	EXPECT_EQ (text (editor->getName ()), u"Plug-in Information");
	ASSERT_NE (editor->getContent (), nullptr);
	// The content and its pages fill the window at the size it opens with
	// and at another one: none runs off its edges.
	for (const UPoint& size : {UPoint (0, 0), UPoint (900, 640)})
	{
		if (size.x > 0)
			editor->setSize (size);
		const URect& content = editor->getContent ()->getFrame ();
		EXPECT_EQ (content.getWidth (), editor->getFrame ().getWidth ());
		EXPECT_EQ (content.getHeight (), editor->getFrame ().getHeight ());
		UMultiPane* pane = editor->getContent ()->getPane ();
		ASSERT_NE (pane, nullptr);
		EXPECT_EQ (pane->getFrame ().right, content.getWidth ());
		const URect& tabs = pane->getFrame ();
		for (UView* page : pane->getChildren ())
		{
			EXPECT_LE (tabs.left + page->getFrame ().right, content.getWidth ()) << String (page->getName ()).text8 ();
			EXPECT_LE (tabs.top + page->getFrame ().bottom, content.getHeight ()) << String (page->getName ()).text8 ();
		}
	}
	auto studio = IPtr<PStudio>::adopt (new PStudio);
	ASSERT_EQ (PStudio::current (), studio.get ());
	ASSERT_TRUE (PPluginManagerEditor::registerPanel ());
	String name, title;
	bool found = false;
	for (int32 i = 0; i < studio->countDevicePanels (); i++)
		found = found || (studio->getDevicePanelInfo (i, name, title) && text (name) == u"Plug-in Information");
	EXPECT_TRUE (found);
	studio->unregisterDevicePanel (PPluginManagerEditor::kPanelName, nullptr);
}

TEST_F (PluginManagerViewTest, TheManagersCellsOrderClicksAndExport)
{
	KpxPlugInfoManager* manager = KpxPlugInfoManager::instance ();
	FComponentDescription* gain = FComponentRegistry::instance ()->findById (vdtestfx::gainId.toTUID ());
	ASSERT_NE (gain, nullptr);
	const FUID neverId (0x4E657665, 0x724C6F61, 0x64656400, 0x00000001);
	auto never = adoptPtr (new FComponentDescription ("Audio Module Class", "Never Loaded", nullptr,
	                                                  FComponentDescription::kManyInstances, neverId.toTUID ()));
	FComponentDescription* synth = never.get ();
	String cell;
	// Never loaded: no record, no cells, no export attributes.
	EXPECT_FALSE (manager->getCellText (synth, KpxPlugInfoManager::kIoColumn, cell));
	String exported;
	manager->writeExportAttributes (exported, synth);
	EXPECT_TRUE (exported.isEmpty ());

	auto device = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	IPtr<KpxPlugInfo> info = IPtr<KpxPlugInfo>::adopt (manager->getInfo (gain));
	ASSERT_TRUE (info);
	String io;
	info->getIoText (io);
	String latency;
	latency.format ("%d", (int)info->latency); // the test plug-in's
	struct Case
	{
		int32 column;
		std::u16string text;
	};
	for (const Case& c : {Case {KpxPlugInfoManager::kLatencyColumn, latency.text16 ()}, Case {KpxPlugInfoManager::kIoColumn, io.text16 ()},
	                      Case {KpxPlugInfoManager::kPrefetchColumn, u""}})
	{
		SCOPED_TRACE (testing::Message () << "column " << c.column);
		ASSERT_TRUE (manager->getCellText (gain, c.column, cell));
		EXPECT_EQ (text (cell), c.text);
	}
	// A click on the prefetch cell switches prefetching off ("-"), and back.
	EXPECT_TRUE (manager->cellClicked (nullptr, gain, KpxPlugInfoManager::kPrefetchColumn, false));
	ASSERT_TRUE (manager->getCellText (gain, KpxPlugInfoManager::kPrefetchColumn, cell));
	EXPECT_EQ (text (cell), u"-");
	EXPECT_FALSE (manager->cellClicked (nullptr, gain, KpxPlugInfoManager::kIoColumn, false));
	EXPECT_TRUE (manager->cellClicked (nullptr, gain, KpxPlugInfoManager::kPrefetchColumn, false));
	info->flags |= KpxPlugInfo::kNeverPrefetch;
	ASSERT_TRUE (manager->getCellText (gain, KpxPlugInfoManager::kPrefetchColumn, cell));
	EXPECT_EQ (text (cell), u"No");
	EXPECT_FALSE (manager->cellClicked (nullptr, gain, KpxPlugInfoManager::kPrefetchColumn, false));
	info->flags &= ~KpxPlugInfo::kNeverPrefetch;

	// Latency 0: only the I/O attribute.
	const int32 reported = info->latency;
	info->latency = 0;
	exported.assign ("");
	manager->writeExportAttributes (exported, gain);
	String expected (" IO=\"");
	String io8 (io);
	io8.toMultiByte ();
	expected.append (io8.text8 ());
	expected.append ("\"\r");
	EXPECT_EQ (text (exported), text (expected));
	info->latency = 64;
	exported.assign ("");
	manager->writeExportAttributes (exported, gain);
	EXPECT_EQ (String (exported).find (0, " latency=\"64\"\r"), 0);

	// Order: by latency, a known class before an unknown one stays a tie
	// for the view to settle.
	EXPECT_EQ (manager->compare (gain, gain, KpxPlugInfoManager::kLatencyColumn, false), 0);
	EXPECT_EQ (manager->compare (gain, gain, KpxPlugInfoManager::kIoColumn, false), 0);
	EXPECT_EQ (manager->compare (synth, synth, KpxPlugInfoManager::kLatencyColumn, false), 0);
	info->latency = reported;

	// The header row: two buttons, the paths one off without the service;
	// "Update Plug-in Information" leaves gathered records as they are.
	auto header = adoptPtr (manager->getHeaderView ());
	ASSERT_TRUE (header);
	ASSERT_EQ (header->countChildren (), 2);
	EXPECT_FALSE (header->getChildAt (0)->isEnabled ());
	EXPECT_TRUE (header->getChildAt (1)->isEnabled ());
	manager->getButtonValue (KpxPlugInfoManager::kUpdateButtonTag)->setValueAndNotify (1);
	EXPECT_EQ (manager->getButtonValue (KpxPlugInfoManager::kUpdateButtonTag)->getValue (), 0);
	IPtr<KpxPlugInfo> after = IPtr<KpxPlugInfo>::adopt (manager->getInfo (gain));
	EXPECT_EQ (after.get (), info.get ());
	manager->getButtonValue (KpxPlugInfoManager::kPathsButtonTag)->setValueAndNotify (1); // no service: nothing

	// Without a mixer device no usage is listed.
	std::vector<String> usage;
	manager->collectInstances (gain, usage);
	EXPECT_TRUE (usage.empty ());
}

TEST_F (PluginManagerViewTest, UsageListsInsertsAndSendPanners)
{
	PannerTest::BuiltInClasses panners;
	EngineTest::DrivenRoot root;
	auto mixer = IPtr<KPXMixerDevice>::adopt (new KPXMixerDevice (root.root));
	KPXChannel* channel = KPXChannel::create (KPXChannel::kAudioChannel, "Vox",
	                                          KPXChannelConfig::forKind (KPXChannel::kAudioChannel));
	ASSERT_TRUE (mixer->addChannel (channel));
	auto device = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	ASSERT_TRUE (device->loadPlugin (vdtestfx::gainId, nullptr));
	channel->getInsertFolder ()->getSlot (1)->setDevice (device.get (), true);
	ASSERT_NE (channel->getSendFolder ()->getSlot (0)->getValueByPath ("panner:panX"), nullptr);

	String name (channel->getDisplayName ());
	name.toMultiByte ();
	KpxPlugInfoManager* manager = KpxPlugInfoManager::instance ();
	struct Case
	{
		const FUID* id;
		const char8* format;
	};
	for (const Case& c : {Case {&vdtestfx::gainId, "Channel \"%s\" - Ins. 2"},
	                      Case {&Kpx::kPannerProcessorClassId, "Channel \"%s\" - Send Panner 1"}})
	{
		FComponentDescription* description = FComponentRegistry::instance ()->findById (c.id->toTUID ());
		ASSERT_NE (description, nullptr);
		std::vector<String> usage;
		manager->collectInstances (description, usage);
		String expected;
		expected.format (c.format, name.text8 ());
		ASSERT_EQ (usage.size (), 1u);
		EXPECT_EQ (text (usage[0]), text (expected));
	}
	channel->getInsertFolder ()->getSlot (1)->setDevice (nullptr, true);
	mixer->removeChannel (channel);
	root.stop ();
}

// The program's services get their page, the services table, while the
// service manager has any; the page goes with the last service.
TEST_F (PluginManagerViewTest, ServicesHaveTheirPage)
{
	FServiceManager* services = FServiceManager::create (false);
	ASSERT_NE (services, nullptr);
	services->addCategory ("Plug-in Manager Test Service", nullptr);
	const FUID id (0x5E0B0001, 0, 0, 1);
	FComponentRegistry* registry = FComponentRegistry::instance ();
	ASSERT_TRUE (registry->registerClass ("Plug-in Manager Test Service", "Desk Link", 1, nullptr, id.toTUID ()));
	{
		auto view = adoptPtr (new PPluginManagerView);
		UMultiPane* pane = view->getPane ();
		ASSERT_NE (pane, nullptr);
		EXPECT_EQ (titles (*pane), (std::vector<std::u16string>{u"KPX Plug-ins", u"Audio-Codec Plug-ins",
		                                                         u"Program Plug-ins", u"Virtual File System Plug-ins"}));
		auto* table = FCast<UMatrixView> (pane->getPane (2));
		ASSERT_NE (table, nullptr);
		auto* rows = FCast<UServicesMatrixDef> (table->getDefinition ());
		ASSERT_NE (rows, nullptr);
		ASSERT_EQ (table->getRowCount (), 1);
		EXPECT_EQ (text (rows->getCellText (0, UServicesMatrixDef::kName, true)), u"Desk Link");
	}
	registry->removeById (id.toTUID ());
	auto view = adoptPtr (new PPluginManagerView);
	EXPECT_EQ (view->getPane ()->getPaneCount (), 3);
}

// The window asks for (300, 200) and the rest of the work area right of and
// below it, whatever the work area leaves (a panel along the top, docks):
// the platform, which knows the decorations, brings it whole onto the area
// (the desktop's placement tests, DesktopPlaces). On a screen too narrow for
// every tab's whole title right of 300 it starts further left (on 1024
// pixels the titles were cut, their blanks dropped), at most at the area's
// left edge.
TEST_F (PluginManagerViewTest, TheWindowFitsTheWorkArea)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	struct Case
	{
		Rect screen, work;
	};
	const Case cases[] = {
	    {Rect (0, 0, 1600, 1000), Rect (0, 0, 1600, 1000)},
	    {Rect (0, 0, 1600, 1000), Rect (0, 25, 1600, 1000)}, // a panel along the top
	    {Rect (0, 0, 1600, 1000), Rect (0, 0, 1560, 960)},   // docks along the right and bottom
	    {Rect (0, 0, 1024, 768), Rect (0, 0, 1024, 768)},     // the small screen
	    {Rect (0, 0, 1024, 768), Rect (40, 0, 1024, 768)},    // a dock along its left
	    {Rect (0, 0, 800, 600), Rect (0, 0, 800, 600)},       // narrower than the tabs
	};
	// A scheme to measure the titles in, as the program has its skin's.
	IPtr<UScheme> previousScheme = IPtr<UScheme>::share (UScheme::getCurrent ());
	IPtr<UScheme> scheme = adoptPtr (new UScheme);
	UScheme::setCurrent (scheme.get ());
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << "work area right " << c.work.right);
		scope.platform ().setDisplays ({c.screen}, {c.work});
		ASSERT_EQ (UDesktop::instance ()->getMainWorkArea (), c.work);
		auto editor = adoptPtr (new PPluginManagerEditor);
		const int32 whole = editor->getContent ()->getPane ()->getWidthForWholeTabs ();
		EXPECT_GT (whole, 5 * 18 + 16) << "the titles measured";
		UPoint at, size;
		editor->getPosition (at);
		editor->getSize (size);
		const int32 room = c.work.right - c.work.left;
		EXPECT_EQ (at.x, room - 300 >= whole ? 300 : room >= whole ? c.work.right - whole : c.work.left);
		EXPECT_EQ (at.y, 200);
		EXPECT_EQ (at.x + size.x, c.work.right);
		EXPECT_EQ (at.y + size.y, c.work.bottom);
		if (room >= whole)
		{
			EXPECT_GE (size.x, whole) << "every tab's title whole";
		}
	}
	UScheme::setCurrent (previousScheme.get ());
}
