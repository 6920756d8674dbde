#include "plugins/hosting/kpxeditorwindow.h"
#include "plugins/hosting/kpxctrleffect.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "devices/studio/pstudio.h"
#include "objects/archivestring.h"
#include "objects/cmarray.h"
#include "platform/headless/headlessplatform.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "ui/app/uapplication.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/uslider.h"
#include "ui/controls/utextdisplay.h"
#include "ui/graphics/ufont.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "platform/headless/headlesskeys.h"
#include "values/uintvalue.h"
#include "values/uvalue.h"
#include "ui/views/uframe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

/** A plug-in device with an optional view of its own of a chosen size and
 * a few parameters for the generic editor. */
struct EditorTestDevice : KpxCtrlEffect
{
	bool ownView = false;
	int32 viewWidth = 200, viewHeight = 100;
	std::vector<IPtr<UValue>> parameters;
	std::vector<String> titles; ///< "Parameter" for those not given

	explicit EditorTestDevice (const char8* name, int32 parameterCount = 3)
	{
		setName (name);
		for (int32 i = 0; i < parameterCount; i++)
			parameters.push_back (adoptPtr (new UValue));
	}
	UView* createPlugView (const char8* name) override
	{
		if (!ownView || std::strcmp (name, "editor") != 0)
			return nullptr;
		return new UView (URect (0, 0, viewWidth, viewHeight));
	}
	int32 countEditorParameters () override { return (int32)parameters.size (); }
	UValue* getEditorParameter (int32 index, String& title) override
	{
		title = (size_t)index < titles.size () ? titles[(size_t)index] : String (u"Parameter");
		return parameters[(size_t)index].get ();
	}
};

struct EditorWindowTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller {1};

	void TearDown () override { KpxCtrlEffect::alwaysOnTop () = false; }

	/** The controls in the view bound to the device's parameters. */
	static int32 countBound (UView* view, EditorTestDevice& device, const char8* className)
	{
		CmArray found;
		view->collectViewsOfClass (className, found, true);
		int32 n = 0;
		for (int32 i = 0; i < found.size (); i++)
			if (auto* control = FCast<UControl> (found.at (i)))
				for (auto& parameter : device.parameters)
					n += control->getValue () == parameter.get () ? 1 : 0;
		return n;
	}
	/** The control of the class in the window bound to the value. */
	template <class Control>
	static Control* boundControl (UWindow* window, const char8* className, UValue* value)
	{
		CmArray found;
		window->collectViewsOfClass (className, found, true);
		for (int32 i = 0; i < found.size (); i++)
			if (auto* control = FCast<Control> (found.at (i)); control && control->getValue () == value)
				return control;
		return nullptr;
	}
	/** A left click at a point of the view, through the platform's events. */
	void clickAt (UView* view, UPoint at)
	{
		view->localToScreen (at);
		for (auto kind : {HeadlessEvent::kMouseDown, HeadlessEvent::kMouseUp})
		{
			HeadlessEvent event;
			event.kind = kind;
			event.where = Point (at.x, at.y);
			event.button = kLeftButton;
			scope.platform ().postEvent (event);
			scope.platform ().advance (1);
		}
	}
	/** The "State" remembered under the top view's name. */
	static int32 rememberedState (UWindow* window)
	{
		auto* top = FCast<UBaseView> (window->getFirstChild ());
		FDefaults* group = top ? FDefaultPool::instance ().findGroup (top->getSettingsName ().text8 (), 0, false) : nullptr;
		int32 state = 0;
		return group && group->getInt ("State", state) ? state : 0;
	}
	static bool menuHasSwitch (KpxCtrlEffect& device)
	{
		auto menu = adoptPtr (new UMenu);
		auto message = adoptPtr (new FMessage ("ContextMenu"));
		message->setObject ("Menu", static_cast<CmObject*> (menu.get ()), false);
		device.handleMessage (message.get ());
		for (int32 i = 0; i < menu->countItems (); i++)
			if (menu->getItem (i)->getTag () == 4000)
				return true;
		return false;
	}
};

} // namespace

TEST_F (EditorWindowTest, WithoutItsOwnViewThePluginOpensTheGenericEditorAndOffersNoSwitch)
{
	auto device = adoptPtr (new EditorTestDevice ("No View"));
	EXPECT_TRUE (menuHasSwitch (*device));
	device->getValueByPath ("edit")->setValueAndNotify (1);
	UWindow* window = device->findEditorWindow ();
	ASSERT_NE (window, nullptr);
	EXPECT_EQ (device->getEditValue ().getValue (), 1);
	EXPECT_FALSE (device->getGenericEditorValue ().isEnabled ());
	EXPECT_FALSE (menuHasSwitch (*device));
	UView* editor = KpxCtrlEffect::findEditorView (window);
	ASSERT_NE (editor, nullptr);
	EXPECT_EQ (editor->findAttribute ("Generic")->getInt (), 1);
	EXPECT_EQ (countBound (editor, *device, "USlider"), 3); // one row per parameter
	EXPECT_EQ (countBound (editor, *device, "UTextDisplay"), 3);
	// Opening again brings the same window forward.
	EXPECT_EQ (device->openEditorWindow (u"", 1, UBaseView::kRemembered, true), window);

	// Closed by the user: "edit" follows; turned off: the window closes.
	window->doClose ();
	EXPECT_EQ (device->findEditorWindow (), nullptr);
	EXPECT_EQ (device->getEditValue ().getValue (), 0);
	device->getValueByPath ("edit")->setValueAndNotify (1);
	ASSERT_NE (device->findEditorWindow (), nullptr);
	device->getValueByPath ("edit")->setValueAndNotify (0);
	EXPECT_EQ (device->findEditorWindow (), nullptr);

	// A frozen device opens nothing.
	device->setFreezeLock (true);
	EXPECT_EQ (device->openEditorWindow (u"", 1, UBaseView::kRemembered, true), nullptr);
	EXPECT_EQ (device->getEditValue ().getValue (), 0);
}

TEST_F (EditorWindowTest, GenericEditorSizesFixTheWidthAndBoundTheHeight)
{
	struct Case
	{
		int32 listWidth, listHeight, frameHeight;
		int32 width, startHeight, minHeight, maxHeight;
	} cases[] = {
	    {300, 870, 30, 300, 400, 55, 900}, // opens at 400, resizes 55..900
	    {300, 100, 24, 300, 124, 55, 124},
	    {0, 40, 10, 170, 50, 50, 50}, // no width: 170; shorter than 55 stays whole
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.listHeight);
		auto view = adoptPtr (KpxCtrlEffect::stackGenericEditor (new UView (URect (0, 0, c.listWidth, c.listHeight)),
		                                                         new UView (URect (0, 0, 10, c.frameHeight))));
		auto* base = FCast<UBaseView> (view.get ());
		ASSERT_NE (base, nullptr);
		EXPECT_EQ (base->getFrame ().getWidth (), c.width);
		EXPECT_EQ (base->getFrame ().getHeight (), c.startHeight);
		const URect& limits = base->getSizeLimits ();
		EXPECT_EQ (limits.left, c.width);
		EXPECT_EQ (limits.right, c.width);
		EXPECT_EQ (limits.top, c.minHeight);
		EXPECT_EQ (limits.bottom, c.maxHeight);
		EXPECT_EQ (base->findAttribute ("CanResize")->getInt (), 1);
	}
}

// A title the default column cannot hold widens it, and the generic
// editor with it; one longer than the widest column ends in an ellipsis.
TEST_F (EditorWindowTest, LongTitlesWidenTheGenericEditorUpToAWidthThenEndInAnEllipsis)
{
	const UFont font (u"Sans", 10);
	auto device = adoptPtr (new EditorTestDevice ("Titles", 3));
	device->titles = {String (u"Gain"), String (u"A Rather Long Title Here"), String ()};
	for (int32 i = 0; i < 12; i++)
		device->titles[2].append (u"Much Too Long ");
	auto rows = adoptPtr (device->createParameterList (URect (0, 0, 404, 0), &font));
	auto* gain = FCast<ULabel> (rows->getChildAt (0));
	auto* longer = FCast<ULabel> (rows->getChildAt (4));
	auto* longest = FCast<ULabel> (rows->getChildAt (8));
	ASSERT_TRUE (gain && longer && longest);
	EXPECT_EQ (String (gain->getName ()), String (u"Gain"));
	EXPECT_EQ (String (longer->getName ()), String (u"A Rather Long Title Here"));
	const std::u16string shown (longest->getName ().text16 ());
	ASSERT_FALSE (shown.empty ());
	EXPECT_EQ (shown.back (), u'\u2026');
	EXPECT_EQ (device->titles[2].text16 ()[0], shown[0]);
	for (ULabel* label : {gain, longer, longest})
		EXPECT_LE (font.getStringWidth (label->getName ().text16 ()), label->getFrame ().getWidth ());
	// The column stops at its widest; the slider follows it.
	EXPECT_EQ (rows->getChildAt (9)->getFrame ().left, 6 + KpxCtrlEffect::kGenericTitleMaxWidth);
	EXPECT_EQ (rows->getFrame ().getWidth (), KpxCtrlEffect::kGenericTitleMaxWidth + 404 - 120);

	// Short titles keep the rows at the width asked.
	auto plain = adoptPtr (new EditorTestDevice ("Plain", 2));
	auto plainRows = adoptPtr (plain->createParameterList (URect (0, 0, 404, 0), &font));
	EXPECT_EQ (plainRows->getFrame ().getWidth (), 404);

	// The editor without the skin's templates takes the widened rows whole.
	device->getValueByPath ("edit")->setValueAndNotify (1);
	UWindow* window = device->findEditorWindow ();
	ASSERT_NE (window, nullptr);
	UView* editor = KpxCtrlEffect::findEditorView (window);
	ASSERT_NE (editor, nullptr);
	EXPECT_GE (editor->getFrame ().getWidth (), rows->getFrame ().getWidth ());
	device->getValueByPath ("edit")->setValueAndNotify (0);
}

// A click on a slider of the generic editor gives it the keys: Up and Down
// step its parameter (before, the slider took no focus and the arrows
// moved nothing; only the wheel stepped it); Space it leaves to the
// transport.
TEST_F (EditorWindowTest, AClickedSliderOfTheGenericEditorStepsByTheArrowKeys)
{
	auto device = adoptPtr (new EditorTestDevice ("Keys", 2));
	device->parameters[1] = adoptPtr<UValue> (new UIntDefValue (0, 100, 0));
	UValue* ratio = device->parameters[1].get ();
	ratio->setValue (40);
	device->getValueByPath ("edit")->setValueAndNotify (1);
	UWindow* window = device->findEditorWindow ();
	ASSERT_NE (window, nullptr);
	auto* slider = boundControl<USlider> (window, "USlider", ratio);
	ASSERT_NE (slider, nullptr);

	// On the handle (40 of 100 along the track), so the click moves nothing.
	const URect& frame = slider->getFrame ();
	clickAt (slider, UPoint ((int32)(0.4 * (frame.getWidth () - 16)) + 8, frame.getHeight () / 2));
	auto& platform = scope.platform ();
	ASSERT_EQ (ratio->getValue (), 40);
	EXPECT_EQ (controller.getDesktop ()->getFocusView (), slider);

	struct Case
	{
		uint32 keysym;
		int32 expected;
	};
	// Up, Up, Down, Page Up; Space is the transport's, no reset.
	const Case cases[] = {{0xFF52, 41}, {0xFF52, 42}, {0xFF54, 41}, {0xFF55, 51}, {0x20, 51}};
	for (const Case& c : cases)
	{
		HeadlessKeyEvent key;
		key.keysym = c.keysym;
		platform.postKey (key, true);
		platform.postKey (key, false, 5);
		platform.advance (10);
		EXPECT_EQ (ratio->getValue (), c.expected) << std::hex << c.keysym;
	}
	device->getValueByPath ("edit")->setValueAndNotify (0);
}

// A parameter that takes only what its plug-in reads: digits; any other
// text it refuses, keeping its value.
struct DigitsOnlyValue : UIntDefValue
{
	DigitsOnlyValue () : UIntDefValue (0, 100, 0) {}
	void fromString (const char16* text) override
	{
		if (!text || !*text)
			return;
		for (const char16* c = text; *c; c++)
			if (*c < u'0' || *c > u'9')
				return;
		UIntDefValue::fromString (text);
	}
};

TEST_F (EditorWindowTest, TheGenericEditorsValueColumnTakesTypingAndKeepsItFromTheKeyCommands)
{
	UApplication application {1, "Velora"};
	// Every key the key commands hear, as the program's command manager
	// would perform them.
	std::vector<char16> commands;
	uiServices ().hasKeyCommands = [] { return true; };
	uiServices ().interpretKeyCommand = [&] (const UKeyCode& key) {
		commands.push_back (key.character);
		return true;
	};

	// In a document window and in a floating panel (editors kept on top).
	for (const bool panel : {false, true})
	{
		SCOPED_TRACE (panel ? "panel" : "document window");
		KpxCtrlEffect::alwaysOnTop () = panel;
		commands.clear ();
		auto device = adoptPtr (new EditorTestDevice (panel ? "Typed Panel" : "Typed", 2));
		device->parameters[1] = adoptPtr<UValue> (new DigitsOnlyValue);
		UValue* ratio = device->parameters[1].get ();
		ratio->setValue (40);
		device->getValueByPath ("edit")->setValueAndNotify (1);
		UWindow* window = device->findEditorWindow ();
		ASSERT_NE (window, nullptr);
		window->activateWindow ();
		// The value column's field (a text display of the value).
		auto* box = boundControl<UTextDisplay> (window, "UTextDisplay", ratio);
		ASSERT_NE (box, nullptr);

		auto& platform = scope.platform ();
		UDesktop* desktop = UDesktop::instance (); // the application's
		auto click = [&] {
			clickAt (box, UPoint (box->getFrame ().getWidth () / 2, box->getFrame ().getHeight () / 2));
			// Past the double-click time, so the next click is a click of its own.
			platform.advance (600);
		};
		auto type = [&] (uint32 keysym, uint32 state = 0) {
			HeadlessKeyEvent key;
			key.keysym = keysym;
			key.state = state;
			platform.postKey (key, true);
			platform.postKey (key, false, 5);
			platform.advance (10);
		};
		auto typeOver = [&] (const char* text) {
			type ('a', kNativeControl); // the whole text, typed over
			for (const char* c = text; *c; c++)
				type ((uint8)*c);
		};
		auto shown = [&] {
			String text;
			box->getText (text);
			return std::string (text.text8 ());
		};
		constexpr uint32 kReturn = 0xFF0D, kEscape = 0xFF1B;

		struct Case
		{
			const char* typed;
			uint32 end;
			int32 expected;
			const char* why;
		};
		const Case cases[] = {
		    {"55", kReturn, 55, "Return takes the number"},
		    {"7", kEscape, 55, "Escape leaves the typing"},
		    {"x y", kReturn, 55, "a text the parameter refuses keeps its value"},
		    {"12", kReturn, 12, "and the next number is taken again"},
		};
		for (const Case& c : cases)
		{
			click ();
			EXPECT_EQ (desktop->getEditingControl (), box) << c.why;
			typeOver (c.typed);
			type (c.end);
			EXPECT_EQ (desktop->getEditingControl (), nullptr) << c.why;
			EXPECT_EQ (ratio->getValue (), c.expected) << c.why;
			EXPECT_EQ (shown (), std::to_string (c.expected)) << c.why;
		}
		EXPECT_TRUE (commands.empty ()) << "a key typed into the field reached the key commands";

		// Once the field is left, letters and Space are the key commands' again.
		type ('r');
		type (' ');
		EXPECT_EQ (commands, (std::vector<char16> {u'r', u' '}));
		EXPECT_EQ (ratio->getValue (), 12);
		EXPECT_EQ (FCast<UPanel> (window) != nullptr, panel);
		device->getValueByPath ("edit")->setValueAndNotify (0);
	}
}

TEST_F (EditorWindowTest, OwnViewsOfNoSizeGetAPlaceAndSwitchingKeepsPlaceAndType)
{
	auto empty = adoptPtr (new EditorTestDevice ("Empty View"));
	empty->ownView = true;
	empty->viewWidth = empty->viewHeight = 0;
	auto top = IPtr<CmObject>::adopt (empty->createView (1));
	auto* view = FCast<PlugTopBaseView> (top.get ());
	ASSERT_NE (view, nullptr);
	EXPECT_EQ (view->getFrame ().getWidth (), 500);
	EXPECT_EQ (view->getFrame ().getHeight (), 10); // no header in a skin without one
	EXPECT_TRUE (empty->getGenericEditorValue ().isEnabled ());
	top = nullptr;

	auto device = adoptPtr (new EditorTestDevice ("Own View"));
	device->ownView = true;
	UWindow* window = device->openEditorWindow (u"", 1, UBaseView::kPanel, true);
	ASSERT_NE (window, nullptr);
	ASSERT_NE (FCast<UPanel> (window), nullptr);
	EXPECT_EQ (KpxCtrlEffect::findEditorView (window)->getFrame ().getWidth (), 200);
	window->setPosition (UPoint (120, 80));
	UPoint before;
	window->getPosition (before);

	device->getValueByPath ("genericEditor")->setValueAndNotify (1);
	UWindow* generic = device->findEditorWindow ();
	ASSERT_NE (generic, nullptr);
	EXPECT_NE (FCast<UPanel> (generic), nullptr);
	UPoint after;
	generic->getPosition (after);
	EXPECT_EQ (after.x, before.x);
	EXPECT_EQ (after.y, before.y);
	EXPECT_EQ (KpxCtrlEffect::findEditorView (generic)->findAttribute ("Generic")->getInt (), 1);
	EXPECT_EQ (device->getEditValue ().getValue (), 1);

	device->getValueByPath ("genericEditor")->setValueAndNotify (0);
	UWindow* back = device->findEditorWindow ();
	ASSERT_NE (back, nullptr);
	EXPECT_EQ (KpxCtrlEffect::findEditorView (back)->getFrame ().getWidth (), 200);
	back->getPosition (after);
	EXPECT_EQ (after.x, before.x);
	EXPECT_EQ (after.y, before.y);
	back->doClose ();
}

TEST_F (EditorWindowTest, AlwaysOnTopOpensRememberedEditorsAsKeptAbovePanels)
{
	for (bool onTop : {false, true})
	{
		SCOPED_TRACE (onTop);
		KpxCtrlEffect::alwaysOnTop () = onTop;
		auto device = adoptPtr (new EditorTestDevice (onTop ? "On Top" : "Not On Top"));
		UWindow* window = device->openEditorWindow (u"", 1, UBaseView::kDocument, false);
		ASSERT_NE (window, nullptr);
		EXPECT_EQ (rememberedState (window), UBaseView::kDocument);
		window->doClose ();
		// Remembered as a document window; on top it opens as a panel and
		// that is remembered instead.
		window = device->openEditorWindow (u"", 1, UBaseView::kRemembered, false);
		ASSERT_NE (window, nullptr);
		EXPECT_EQ (FCast<UPanel> (window) != nullptr, onTop);
		EXPECT_EQ (HeadlessPlatform::isKeptAbove (window), onTop);
		EXPECT_EQ (rememberedState (window), onTop ? UBaseView::kPanel : UBaseView::kDocument);
		window->doClose ();
	}
}

TEST_F (EditorWindowTest, LayoutsStoreAndRestoreEditorWindowsByDevicePath)
{
	IPtr<PStudio> ownStudio;
	if (!PStudio::current ())
		ownStudio = adoptPtr (new PStudio);
	FNode* root = PStudio::current ()->getDeviceRoot ();
	auto device = adoptPtr (new EditorTestDevice ("Layout Fx"));
	ASSERT_TRUE (root->addChild (device.get ()));
	device->addRef (); // the tree's reference
	KPXFXEditorFactory* factory = KPXFXEditorFactory::instance ();

	UWindow* window = device->openEditorWindow (u"", 1, UBaseView::kPanel, false);
	ASSERT_NE (window, nullptr);
	EXPECT_TRUE (factory->ownsWindow (window));
	auto state = adoptPtr (new FAttributes);
	ASSERT_TRUE (factory->storeWindowState (window, state.get (), nullptr));
	String path;
	ASSERT_TRUE (state->getString ("PlugId", path));
	EXPECT_EQ (String (path).compare (String (u"Layout Fx")), 0);
	EXPECT_EQ (state->getInt64Value ("userState"), UBaseView::kPanel);
	EXPECT_EQ (state->getInt64Value ("GenericEditor"), 0); // shown for want of an own view, not chosen
	window->doClose ();

	UWindow* restored = factory->createWindow (state.get (), nullptr);
	ASSERT_NE (restored, nullptr);
	EXPECT_EQ (device->findEditorWindow (), restored);
	EXPECT_NE (FCast<UPanel> (restored), nullptr);
	// A window already open stays, switched to the stored type.
	state->setInt ("userState", UBaseView::kDocument);
	UWindow* switched = factory->createWindow (state.get (), nullptr);
	ASSERT_NE (switched, nullptr);
	EXPECT_EQ (FCast<UPanel> (switched), nullptr);
	switched->doClose ();

	// Older layouts: a 'CONT' tag in either byte order and the path.
	for (int16 order : {kLittleEndian, kBigEndian})
	{
		FMemoryStream block;
		block.byteOrder = order;
		block.writeInt32u (0x434F4E54);
		writeStringToStream (String ("Layout Fx"), block);
		String read;
		EXPECT_TRUE (KPXFXEditorFactory::readLegacyNodeId (block.getData (), (int32)block.getSize (), read)) << order;
		EXPECT_EQ (read.compare (String (u"Layout Fx")), 0);
		auto older = adoptPtr (new FAttributes);
		older->setBinary ("plugNodeID", block.getData (), (int32)block.getSize (), true);
		older->setInt ("userState", UBaseView::kDocument);
		UWindow* opened = factory->createWindow (older.get (), nullptr);
		ASSERT_NE (opened, nullptr);
		opened->doClose ();
	}
	String none;
	EXPECT_FALSE (KPXFXEditorFactory::readLegacyNodeId ("CON", 3, none));
	EXPECT_FALSE (KPXFXEditorFactory::readLegacyNodeId ("XXXXabcd", 8, none));
	// A path naming nothing, or a node of another kind, restores nothing.
	auto lost = adoptPtr (new FAttributes);
	lost->setText16 ("PlugId", u"No Such Device");
	EXPECT_EQ (factory->createWindow (lost.get (), nullptr), nullptr);
	auto plain = adoptPtr (new PDeviceNode);
	plain->setName ("Plain Node");
	ASSERT_TRUE (root->addChild (plain.get ()));
	plain->addRef ();
	lost->setText16 ("PlugId", u"Plain Node");
	EXPECT_EQ (factory->createWindow (lost.get (), nullptr), nullptr);
	root->removeChild (plain.get ());
	plain->release ();
	root->removeChild (device.get ());
	device->release ();
}

TEST_F (EditorWindowTest, TheWindowMenuBorrowsTheContextMenuUnderTheMouse)
{
	auto device = adoptPtr (new EditorTestDevice ("Menu Fx"));
	device->ownView = true;
	UWindow* window = device->openEditorWindow (u"", 1, UBaseView::kDocument, false);
	ASSERT_NE (window, nullptr);
	auto* menu = FCast<KpxCtrlEffectWindowMenuValue> (device->getValueByPath ("KpxCtrlEffectWindowMenu"));
	ASSERT_NE (menu, nullptr);
	EXPECT_EQ (device->getValueByPath ("KpxCtrlEffectWindowMenu"), menu); // made once
	menu->prepareMenu (UPoint (10, 10));
	std::vector<int32> tags;
	for (int32 i = 0; i < menu->getMenu ()->countItems (); i++)
		tags.push_back (menu->getMenu ()->getItem (i)->getTag ());
	// The top view's window entry and the device's editor switch.
	EXPECT_NE (std::find (tags.begin (), tags.end (), UBaseView::kAlwaysOnTopTag), tags.end ());
	EXPECT_NE (std::find (tags.begin (), tags.end (), 4000), tags.end ());
	menu->clearMenu ();
	EXPECT_EQ (menu->getMenu ()->countItems (), 0);
	window->doClose ();
}
