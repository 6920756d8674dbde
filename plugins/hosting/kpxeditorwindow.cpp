// The plug-in device's editor window: building its top view (header and
// plug-in view or generic editor), opening it in the remembered window type
// (a floating panel, which platforms keep above other windows, while
// plug-in editors are kept on top), switching editors in place, the window
// menu and the layout factory. Main thread.
#include "plugins/hosting/kpxeditorwindow.h"
#include "plugins/hosting/kpxctrleffect.h"

#include "components/applicationservices.h"
#include "core/onetimeprocedure.h"
#include "core/fmessage.h"
#include "core/fnode.h"
#include "core/iptr.h"
#include "devices/studio/pstudio.h"
#include "framework/preferences/gpreference.h"
#include "objects/archivestring.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "ui/app/uapplication.h"
#include "ui/controls/uimageview.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/uslider.h"
#include "ui/controls/utextdisplay.h"
#include "ui/controls/uvaluebox.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ufont.h"
#include "ui/menus/umenu.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "ui/views/uframe.h"
#include "ui/views/uscrollview.h"

#include <algorithm>
#include <cstring>
#include <vector>

DEFINE_FCLASS (PlugTopBaseView, &UBaseView::metaClass, 0);
DEFINE_UVALUE_CLASS (KpxCtrlEffectWindowMenuValue, &UMenuValue::metaClass, 1);
DEFINE_FCLASS (KPXFXEditorFactory, &UWindowFactory::metaClass, 0);

namespace {

// Window styles of the top view: the plug-in's own editor and the generic one.
constexpr uint64 kEditorWindowStyle = 0x21F8;
constexpr uint64 kGenericWindowStyle = 0x31F8;
constexpr int32 kGenericListWidth = 170;
constexpr int32 kGenericMinHeight = 55;
constexpr int32 kGenericStartHeight = 400;
// One row of the generic editor: title, slider, value text and units; the
// title takes what the others leave of the row.
constexpr int32 kGenericRowHeight = 30;
constexpr int32 kGenericSliderWidth = 140;
constexpr int32 kGenericTextWidth = 96;
constexpr int32 kGenericUnitsWidth = 30;
constexpr int32 kGenericGap = 6;
// Without the skin's templates: rows this wide, room for the scroll bar
// beside them, the effect name below.
constexpr int32 kGenericRowsWidth = 404;
constexpr int32 kGenericScrollRoom = 16;
constexpr int32 kGenericFrameHeight = 24;
// The older layouts' tag before the node path.
constexpr uint32 kLegacyNodeTag = 0x434F4E54; // 'CONT'

// A slider of the generic editor: a click gives it the keys, so the arrows
// and Page Up/Down step its parameter as the wheel does; Space goes on to
// the key commands (the transport), never resetting a setting by accident
// while the editor is in front.
struct GenericEditorSlider : USlider
{
	GenericEditorSlider (const URect& size, UValue* value) : USlider (size, 0, value) { setWantsFocus (true); }
	bool onKeyDown (const UKeyCode& key) override
	{
		return key.virtualKey == kVKeySpace && key.modifiers == 0 ? false : USlider::onKeyDown (key);
	}
};

int32 editorWindowIntAttribute (const UView& view, const char8* name)
{
	auto* entry = view.findAttribute (name);
	return entry ? (int32)entry->getInt () : 0;
}

} // namespace

//------------------------------------------------------------------------
// PlugTopBaseView
//------------------------------------------------------------------------
void PlugTopBaseView::fitHeaderToEditor ()
{
	if (countChildren () < 2)
		return;
	UView* header = getChildAt (0);
	UView* editor = getChildAt (1);
	const int32 width = editor->getFrame ().getWidth ();
	if (header->getFrame ().getWidth () == width)
		return;
	URect frame (header->getFrame ());
	frame.right = frame.left + width;
	header->setFrame (frame, true);
}

bool PlugTopBaseView::setChildFrame (UView* child, const URect& newFrame, bool invalidate)
{
	if (countChildren () >= 2 && child == getChildAt (1))
	{
		URect frame (getChildAt (0)->getFrame ());
		if (frame.getWidth () != newFrame.getWidth ())
		{
			frame.right = frame.left + newFrame.getWidth ();
			getChildAt (0)->setFrame (frame, invalidate);
		}
	}
	return UBaseView::setChildFrame (child, newFrame, invalidate);
}

void PlugTopBaseView::clientSizeChanged (const URect& oldClient)
{
	UBaseView::clientSizeChanged (oldClient);
	fitHeaderToEditor ();
}

//------------------------------------------------------------------------
// KpxCtrlEffectWindowMenuValue
//------------------------------------------------------------------------
void KpxCtrlEffectWindowMenuValue::beforePopup ()
{
	UWindow* window = device ? device->findEditorWindow () : nullptr;
	if (window)
	{
		UPoint where;
		window->getMousePosition (where);
		prepareMenu (where);
	}
	UMenuValue::beforePopup ();
}

void KpxCtrlEffectWindowMenuValue::afterPopup ()
{
	UMenuValue::afterPopup ();
	clearMenu ();
}

void KpxCtrlEffectWindowMenuValue::prepareMenu (const UPoint& windowPoint)
{
	UWindow* window = device ? device->findEditorWindow () : nullptr;
	UMenu* own = getMenu ();
	if (!window || !own)
		return;
	UView* view = window->findViewAt (windowPoint, true);
	if (!view)
		view = window;
	auto context = adoptPtr (new UMenu);
	auto message = adoptPtr (new FMessage ("ContextMenu"));
	message->setObject ("Menu", static_cast<CmObject*> (context.get ()), false);
	// The deepest view first, then the views around it up to the window
	// (which asks the device), until one says it handled the menu alone.
	for (UView* asked = view; asked; asked = asked->getParent ())
	{
		const int32 answer = asked->handleMessage (message.get ());
		if (answer == 1 || answer == -1)
			break;
	}
	for (int32 i = 0; i < context->countItems (); i++)
		if (UMenuItem* item = context->getItem (i))
		{
			item->addRef (); // shared with the context menu
			own->appendItem (item);
		}
	updateRange ();
}

void KpxCtrlEffectWindowMenuValue::clearMenu ()
{
	if (UMenu* own = getMenu ())
		own->removeAll ();
	updateRange ();
}

//------------------------------------------------------------------------
// KpxCtrlEffect: the editor window
//------------------------------------------------------------------------
bool& KpxCtrlEffect::alwaysOnTop ()
{
	static bool flag = false;
	return flag;
}

UWindow* KpxCtrlEffect::findEditorWindow () const
{
	UDesktop* desktop = UDesktop::instance ();
	return desktop ? desktop->findWindowByController (
	                     static_cast<IController*> (const_cast<KpxCtrlEffect*> (this)))
	               : nullptr;
}

UWindow* KpxCtrlEffect::openEditorWindow (const char16* title, int32 viewKind, int32 windowType, bool activate)
{
	if (UWindow* open = findEditorWindow ())
	{
		if (!open->isOpen ())
			open->open ();
		open->activateWindow ();
		editValue.setValue (1);
		return open;
	}
	if (!editValue.isEnabled ())
	{
		editValue.setValue (0);
		return nullptr;
	}
	UWindow* window = nullptr;
	CmObject* made = createView (viewKind);
	if (auto* view = made ? FCast<UBaseView> (made) : nullptr)
	{
		if (windowType == UBaseView::kRemembered)
		{
			if (alwaysOnTop ())
				view->storeWindowState (UBaseView::kPanel, true);
		}
		else
			view->storeWindowState (windowType, true);
		String text (title ? title : u"");
		if (text.length () == 0)
			getFullTitle (text);
		view->setName (text.text16 ());
		effectName.setText (getDisplayName ().text16 ());
		window = view->setWindowType (UBaseView::kRemembered, false, true);
		if (window && activate)
			window->activateWindow ();
	}
	if (made)
		made->release (); // an open window holds its view
	editValue.setValue (window ? 1 : 0);
	return window;
}

CmObject* KpxCtrlEffect::createView (int32 kind)
{
	if (kind == kSetupViewKind)
		return PDevice::createView (kind);
	if (kind == 0)
	{
		editValue.setValueAndNotify (editValue.getValue () ? 0 : 1);
		UWindow* window = findEditorWindow ();
		if (window)
			window->addRef ();
		return window;
	}
	if (!editValue.isEnabled ())
	{
		editValue.setValue (0);
		return nullptr;
	}
	if (kind == 128)
		return createPlugView ("embeddedEditor2");
	if (kind == 64 || kind == 1000)
		return createPlugView ("embeddedEditor");

	IPtr<UView> editor;
	uint64 style = 0;
	if (genericEditorAllowed && genericEditorValue.getValue () != 0)
	{
		editor = adoptPtr (createGenericEditor ());
		style = kGenericWindowStyle;
	}
	else if (UView* own = createPlugView ("editor"))
	{
		editor = adoptPtr (own);
		style = kEditorWindowStyle;
	}
	else if (!(kind & kPlugViewOnly))
	{
		// Nothing to switch to: the switch goes away with the plug-in view.
		genericEditorValue.setEnabled (false);
		editor = adoptPtr (createGenericEditor ());
		style = kGenericWindowStyle;
	}
	if (!editor)
	{
		editValue.setValue (0);
		return nullptr;
	}

	auto* editorBase = FCast<UBaseView> (editor.get ());
	URect limits (-1, -1, 10000, 10000);
	if (editorBase)
		limits = editorBase->getSizeLimits ();
	if (editorWindowIntAttribute (*editor, "CanResize") > 0)
		style |= 1;
	editor->setSizeMode (UView::kSizeModeMask);
	int32 width = editor->getFrame ().getWidth ();
	int32 height = editor->getFrame ().getHeight ();
	if (width <= 0 || height <= 0)
	{
		width = 500;
		height = 10;
	}

	// The header (or the thin strip) in a container above the editor.
	IPtr<UView> container;
	if (!(kind & (kNoHeader | kThinStrip)))
	{
		UIWizard& wizard = UIWizard::current ();
		if (UBaseView* header = wizard.createTemplateView (getHeaderTemplateName (), static_cast<IController*> (this)))
		{
			auto held = adoptPtr (static_cast<UView*> (header));
			header->setFrame (URect (0, 0, width, header->getFrame ().getHeight ()), false);
			const int32 headerHeight = header->getFrame ().getHeight ();
			container = adoptPtr (new UView (URect (0, 0, width, headerHeight + 2)));
			if (UIDescription* skin = wizard.getDescription ())
				if (UBitmap* background = skin->getBitmap ("KPXHeaderBackground"))
				{
					auto* image = new UImageView (URect (0, 0, width, headerHeight + 2), background);
					image->setSizeMode (UView::kAttachLeft | 0x400); // left and right
					container->addView (image);
				}
			container->addView (held.get ());
			held->addRef (); // the container's reference
		}
	}
	else if ((kind & kThinStrip) && !(kind & kPlugViewOnly))
	{
		container = adoptPtr (new UView (URect (0, 0, width, 8)));
		if (UBaseView* strip = UIWizard::current ().createTemplateView ("KPXFxNoHeader", static_cast<IController*> (this)))
			container->addView (strip); // takes the creation reference
	}
	const int32 top = container ? container->getFrame ().getHeight () : 0;

	auto view = adoptPtr (new PlugTopBaseView (URect (0, 0, width, height + top), style, nullptr));
	if (container)
	{
		container->setSizeMode (0x700);
		container->setWantsFocus (true);
		view->addView (container.get ());
		container->addRef ();
	}
	URect below (0, top, width, top + height);
	editor->setFrame (below, false);
	view->addView (editor.get ());
	editor->addRef ();
	if (editorBase)
		view->setSizeLimits (URect (limits.left, limits.top < 0 ? limits.top : limits.top + top, limits.right,
		                            limits.bottom + top));
	view->setBackground (UBrush (0));
	view->setController (static_cast<IController*> (this));
	// The plug-in editor and the generic editor remember their types apart.
	String key (getName ());
	if (editorWindowIntAttribute (*editor, "Generic") > 0)
		key.append (" Generic");
	view->setSettingsName (key.text8 ());
	editValue.setValue (1);
	return view.detach ();
}

UView* KpxCtrlEffect::stackGenericEditor (UView* list, UView* frame)
{
	auto heldList = adoptPtr (list);
	auto heldFrame = adoptPtr (frame);
	if (!list)
		return nullptr;
	URect listFrame (list->getFrame ());
	if (listFrame.getWidth () <= 0)
		listFrame.right = listFrame.left + kGenericListWidth;
	const int32 width = listFrame.getWidth ();
	const int32 listHeight = listFrame.getHeight ();
	const int32 frameHeight = frame ? frame->getFrame ().getHeight () : 0;
	const int32 fullHeight = listHeight + frameHeight;
	const int32 startHeight = std::min (fullHeight, kGenericStartHeight);

	auto* base = new UBaseView (URect (0, 0, width, startHeight), 0, nullptr);
	list->setFrame (URect (0, 0, width, listHeight), false);
	auto* scroll = new UScrollView (URect (0, 0, width, startHeight - frameHeight), 0x10882, list, 0);
	list->addRef (); // the scroll view's reference
	scroll->setScrollStep (1, 30);
	scroll->setSizeMode (UView::kSizeModeMask);
	base->addView (scroll);
	if (frame)
	{
		frame->setFrame (URect (0, startHeight - frameHeight, width, startHeight), false);
		frame->setSizeMode (UView::kAttachLeft | 0x400 | 0x800); // left, right, bottom
		base->addView (frame);
		frame->addRef ();
	}
	base->setInt ("CanResize", 1);
	base->setInt ("Generic", 1);
	base->setSizeLimits (URect (width, std::min (kGenericMinHeight, fullHeight), width, fullHeight));
	return base;
}

UView* KpxCtrlEffect::createGenericEditor ()
{
	IController* controller = static_cast<IController*> (this);
	UIWizard& wizard = UIWizard::current ();
	UView* list = wizard.createTemplateView ("plugGenericEditor", controller);
	UView* frame = list ? wizard.createTemplateView ("plugGenericEditorFrame", controller) : nullptr;
	if (list)
	{
		// The template's list holds the rows (its "GenericParameterList"):
		// it grows to take them all, wider too when a long title widened
		// them (the scroll bar keeps the room the template leaves it).
		URect frame (list->getFrame ());
		for (int32 i = 0; i < list->countChildren (); i++)
		{
			const URect& child = list->getChildAt (i)->getFrame ();
			frame.bottom = std::max (frame.bottom, frame.top + child.bottom);
			frame.right = std::max (frame.right, frame.left + child.right + kGenericScrollRoom);
		}
		if (frame.differs (list->getFrame ()))
			list->setFrame (frame, false);
	}
	else
	{
		// No skin template: the rows with room for the scroll bar, the
		// effect name below.
		UView* rows = createParameterList (URect (0, 0, kGenericRowsWidth, 0));
		const int32 width = rows->getFrame ().getWidth () + kGenericScrollRoom;
		list = new UView (URect (0, 0, width, std::max (kGenericRowHeight, rows->getFrame ().getHeight ())));
		list->addView (rows);
		frame = new UView (URect (0, 0, width, kGenericFrameHeight));
		frame->addView (new UTextDisplay (URect (0, 0, width, kGenericFrameHeight), 0, &effectName, nullptr));
	}
	return stackGenericEditor (list, frame);
}

UView* KpxCtrlEffect::createParameterList (const URect& size, const UFont* font)
{
	const int32 count = countEditorParameters ();
	struct Row
	{
		UValue* value;
		String title, units;
	};
	std::vector<Row> rowsOf;
	rowsOf.reserve ((size_t)std::max (count, 0));
	for (int32 i = 0; i < count; i++)
	{
		Row row {nullptr, {}, {}};
		row.value = getEditorParameter (i, row.title);
		if (row.value)
			getEditorParameterUnits (i, row.units);
		rowsOf.push_back (std::move (row));
	}
	// The labels' font: the one given (the skin's around the list), else
	// the scheme's label font a label takes of itself.
	const UFont labelFont = font ? *font : ULabel (URect (), u"", ULabel::kAlignLeft, 0).getFont ();

	// The title column takes what the other columns leave of the row, and
	// more when a title needs it: the rows then grow wider than asked.
	const int32 others = kGenericSliderWidth + kGenericTextWidth + kGenericUnitsWidth + 3 * kGenericGap;
	int32 titleWidth = std::max (40, size.getWidth () - others);
	for (const Row& row : rowsOf)
		if (row.value)
			titleWidth = std::max (titleWidth, labelFont.getStringWidth (row.title.text16 ()) + kGenericGap + 2);
	titleWidth = std::min (titleWidth, std::max (kGenericTitleMaxWidth, size.getWidth () - others));
	const int32 width = std::max (size.getWidth (), titleWidth + others);
	const int32 titleRoom = titleWidth - kGenericGap;

	auto* rows = new UView (URect (size.left, size.top, size.left + width, size.top + count * kGenericRowHeight));
	for (int32 i = 0; i < count; i++)
	{
		Row& row = rowsOf[(size_t)i];
		if (!row.value)
			continue;
		// A title longer than the widest column ends in an ellipsis.
		if (labelFont.getStringWidth (row.title.text16 ()) > titleRoom)
		{
			String cut (row.title);
			String shown;
			do
			{
				cut.remove (cut.length () - 1);
				shown = cut;
				shown.append (u"\u2026");
			} while (cut.length () > 0 && labelFont.getStringWidth (shown.text16 ()) > titleRoom);
			row.title = shown;
		}
		const int32 y = i * kGenericRowHeight;
		int32 x = kGenericGap;
		auto* title = new ULabel (URect (x, y, x + titleRoom, y + kGenericRowHeight), row.title.text16 (), ULabel::kAlignLeft, 0);
		auto* units = new ULabel (URect (0, y, kGenericUnitsWidth, y + kGenericRowHeight), row.units.text16 (), ULabel::kAlignLeft, 0);
		if (font)
		{
			title->setFont (*font);
			units->setFont (*font);
		}
		rows->addView (title);
		x += titleWidth;
		rows->addView (new GenericEditorSlider (URect (x, y + 7, x + kGenericSliderWidth, y + kGenericRowHeight - 7), row.value));
		x += kGenericSliderWidth + kGenericGap;
		// The value column is a field: a click types into it, Return takes
		// the text (a text the parameter refuses leaves its value), Escape
		// leaves it; the slider beside it steps, so the field has no arrows.
		rows->addView (new UValueBox (URect (x, y + 4, x + kGenericTextWidth, y + kGenericRowHeight - 4),
		                              uint32 (UTextDisplay::kBorder) | UValueBox::kNoUpDown, row.value, nullptr));
		x += kGenericTextWidth + kGenericGap;
		units->setFrame (URect (x, y, x + kGenericUnitsWidth, y + kGenericRowHeight), false);
		rows->addView (units);
	}
	return rows;
}

CmObject* KpxCtrlEffect::createSubView (CmObject* element, CmObject* description)
{
	auto* name = FCast<CmString> (element);
	if (!name || !name->text8 () || std::strcmp (name->text8 (), "GenericParameterList") != 0)
		return PDevice::createSubView (element, description);
	int32 r[4];
	USkinElement::rectOf (element, r);
	// The rows speak in the font the skin sets around the list.
	UFont font;
	const FTagNode* node = USkinElement::nodeOf (element);
	const bool hasFont = node && UIDescription::findEnclosingFont (node, font);
	return static_cast<CmObject*> (createParameterList (URect (r[0], r[1], r[2], r[3]), hasFont ? &font : nullptr));
}

UView* KpxCtrlEffect::findEditorView (UWindow* window)
{
	if (!window)
		return nullptr;
	UView* top = nullptr;
	struct TopFilter : UViewFilter
	{
		using UViewFilter::matches;
		bool matches (UView* view) const override { return FCast<PlugTopBaseView> (view) != nullptr; }
	} filter;
	top = window->findView (&filter, true);
	if (!top || top->countChildren () == 0)
		return nullptr;
	return top->countChildren () < 2 ? top->getChildAt (0) : top->getChildAt (1);
}

bool KpxCtrlEffect::registerAlwaysOnTopPreference ()
{
	static bool registered = false;
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!manager || registered)
		return false;
	registered = true;
	auto* flag = new UValue;
	flag->setValue (alwaysOnTop () ? 1 : 0);
	String title (getTranslatedLiteral ("Plug-in Editors"));
	title.append (u" \"");
	title.append (getTranslatedLiteral ("Always on Top"));
	title.append (u"\"");
	auto preference = IPtr<GPreferenceValue>::adopt (new GPreferenceValue (
	    GPreferenceValue::kCheckBox, title.text16 (),
	    [] (UValue* value, int32 direction) {
		    if (direction == 0)
			    value->setValue (alwaysOnTop () ? 1 : 0);
		    else
			    alwaysOnTop () = value->getValue () != 0;
	    },
	    GPreferenceValue::kDefaultTag, flag));
	preference->setKey ("KpxCtrlEffect", "Plug-ins Always on Top");
	manager->addPreference (preference.get (),
	                        {String (getTranslatedLiteral ("KPX")), String (getTranslatedLiteral ("Plug-ins"))});
	return true;
}

ONE_TIME_STARTUP (registerKpxCtrlEffectHook, "KpxCtrlEffect", 50)
{
	KpxCtrlEffect::registerAlwaysOnTopPreference ();
	return true;
}

//------------------------------------------------------------------------
// KPXFXEditorFactory
//------------------------------------------------------------------------
KPXFXEditorFactory* KPXFXEditorFactory::instance ()
{
	static KPXFXEditorFactory* factory = new KPXFXEditorFactory; // registered, lives with the window manager
	return factory;
}

bool KPXFXEditorFactory::ownsWindow (CmObject* window)
{
	auto* frame = window ? FCast<UWindow> (window) : nullptr;
	IController* controller = frame ? frame->getController () : nullptr;
	CmObject* object = nullptr;
	if (controller && controller->queryInterface (CmObject::iid, (void**)&object) == kResultOk && object)
	{
		bool result = object->isTypeOf ("KpxCtrlEffect", true);
		object->release ();
		return result;
	}
	return false;
}

KpxCtrlEffect* KPXFXEditorFactory::findDevice (const String& path)
{
	PStudio* studio = PStudio::current ();
	FNode* root = studio ? studio->getDeviceRoot () : nullptr;
	if (!root || path.length () == 0)
		return nullptr;
	String narrow (path);
	FNode* node = root->findByPath (narrow.text8 (), false);
	return node ? FCast<KpxCtrlEffect> (node) : nullptr;
}

bool KPXFXEditorFactory::readLegacyNodeId (const void* data, int32 size, String& path)
{
	if (!data || size < 4)
		return false;
	FMemoryStream stream (const_cast<void*> (data), size);
	uint32 tag = 0;
	if (!stream.readInt32u (tag))
		return false;
	if (tag != kLegacyNodeTag)
	{
		const uint32 swapped = (tag >> 24) | ((tag >> 8) & 0xFF00) | ((tag << 8) & 0xFF0000) | (tag << 24);
		if (swapped != kLegacyNodeTag)
			return false;
		stream.byteOrder = stream.byteOrder == kLittleEndian ? kBigEndian : kLittleEndian;
	}
	return readStringFromStream (path, stream);
}

UWindow* KPXFXEditorFactory::createWindow (FAttributes* state, CmObject* context)
{
	if (!state)
		return nullptr;
	String path;
	const int32 legacySize = state->getBinaryDataSize ("plugNodeID");
	if (legacySize > 0)
	{
		std::vector<char> bytes ((size_t)legacySize);
		if (state->getBinary ("plugNodeID", bytes.data (), (uint32)legacySize) == kResultOk)
			readLegacyNodeId (bytes.data (), legacySize, path);
	}
	if (path.length () == 0)
		state->getString ("PlugId", path);
	KpxCtrlEffect* device = findDevice (path);
	if (!device)
		return nullptr;
	int32 userState = UBaseView::kRemembered;
	state->getInt32 ("userState", userState);
	int32 generic = 0;
	if (state->getInt32 ("GenericEditor", generic))
		device->getGenericEditorValue ().setValue (generic != 0 ? 1 : 0);
	UWindow* window = device->findEditorWindow ();
	if (window)
	{
		UView* content = window->getFirstChild ();
		auto* base = content ? FCast<UBaseView> (content) : nullptr;
		const int32 current = FCast<UPanel> (window) ? UBaseView::kPanel : UBaseView::kDocument;
		if (base && userState != UBaseView::kRemembered && userState != current)
			if (UWindow* switched = base->setWindowType (userState, false, true))
				window = switched;
	}
	else
		window = device->openEditorWindow (u"", 1, userState, false);
	if (window)
		UWindowFactory::restoreWindow (window, state);
	return window;
}

bool KPXFXEditorFactory::storeWindowState (UWindow* window, FAttributes* state, CmObject* context)
{
	if (!window || !state || !ownsWindow (window))
		return false;
	CmObject* object = nullptr;
	window->getController ()->queryInterface (CmObject::iid, (void**)&object);
	auto held = adoptPtr (object);
	auto* device = FCast<KpxCtrlEffect> (object);
	if (!device)
		return false;
	String path;
	device->getPath (path);
	state->setText16 ("PlugId", path.text16 ());
	state->setInt ("userState", FCast<UPanel> (window) ? UBaseView::kPanel : UBaseView::kDocument);
	state->setInt ("GenericEditor", device->getGenericEditorValue ().getValue ());
	return UWindowFactory::storeWindowState (window, state, context);
}
