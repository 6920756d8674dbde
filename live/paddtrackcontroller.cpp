/*
 * Runs a modal template dialog and hands the user's choices back through out parameters.
 * runAddTrackDialog makes a controller, starts the dialog and reads the controller's menus and
 * values once the result is kTagOk. Meanwhile createView supplies the menus and labels the
 * template names, value changes arrive at updateFrom, and commands and window messages at
 * onMessage. The ok and cancel values and a close request all end in close, which stores the
 * result before it closes the window. The texts and condition of a kind come from one table; a
 * kind absent from it still runs if the skin holds its template.
 */
#include "live/paddtrackcontroller.h"

#include "values/uintvalue.h"

#include "editors/clips/aspeakermenus.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "editors/transport/transportdevice.h"
#include "framework/actions/gaction.h"
#include "live/mediabrowserscheme.h"
#include "plugins/hosting/kpxeffecttypevalue.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/uoptionmenu.h"
#include "ui/controls/uswitch.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "ui/translation/utranslator.h"
#include "values/uvalue.h"
#include "ui/views/umodaldialog.h"

#include <cstring>
#include <string_view>

// The factory uses the constructor's defaults, so an object made this way has an empty kind, which
// matches no table entry, and a count of at most 100.
MetaClass PAddTrackController::metaClass (
    "PAddTrackController", [] () -> FUnknown* { return static_cast<CmObject*> (new PAddTrackController); }, nullptr,
    &UValueContainer::metaClass, 1);

namespace {

/** One kind's texts: title, action button, name field, true condition. */
struct AddTrackKind
{
	const char8* kind;
	const char8* title; ///< null: the template's own title
	const char8* action;
	const char8* field;
	const char8* condition;
};

// The kind strings must match the callers' spelling exactly, spaces included, because the lookup
// uses strcmp. The same string, stripped of white space, also forms the template name, so a
// changed kind needs a matching template.
constexpr AddTrackKind kAddTrackKinds[] = {
    {"Group Channel", "Add Group Channel Track", "Add Track", "Track Name", "isAddingGroup"},
    {"FX Channel", "Add FX Channel Track", "Add Track", "Track Name", "isAddingEffect"},
    {"Audio", "Add Audio Track", "Add Track", "Track Name", "isAddingAudio"},
    {"MIDI", "Add MIDI Track", "Add Track", "Track Name", "isAddingMidi"},
    {"Instrument", nullptr, "Add Track", "Track Name", "isAddingInstrument"},
    {"TrackTemplate", "Choose Track Preset", "Add Track", "Track Name", "isBrowsingSounds"},
    {"Audio Input", "Add Input Bus", "Add Bus", "Bus Name", "isAddingAudioInput"},
    {"Audio Output", "Add Output Bus", "Add Bus", "Bus Name", "isAddingAudioOutput"},
};

// The result points into the constant table and stays valid for the whole run. A null or unknown
// kind gives null, which each caller turns into an empty text or a false condition.
const AddTrackKind* addTrackKindOf (const char8* kind)
{
	if (!kind)
		return nullptr;
	for (const AddTrackKind& entry : kAddTrackKinds)
		if (std::strcmp (entry.kind, kind) == 0)
			return &entry;
	return nullptr;
}

// A null text becomes an empty String, which runAddTrackDialog later takes as "no title of our
// own" and passes on as null.
String addTrackTranslated (const char8* text)
{
	return text ? String (getTranslatedLiteral (text)) : String ();
}

int32 addTrackStoredArrangement ()
{
	int32 type = 1;
	// The default is set again on failure, so nothing a failed read may have left in the variable
	// is used. The range is not checked here; createView compares the number with the menu's
	// bounds.
	if (FDefaultPool::instance ().getInt (PAddTrackController::kSettingsGroup, PAddTrackController::kSettingsKey, &type)
	    != kResultOk)
		type = 1;
	return type;
}

// The pointer belongs to the element, so it must not outlive it. An element without text gives ""
// rather than null, because the callers build a string_view from it and that needs a real string.
const char8* addTrackElementName (CmObject* element)
{
	auto* name = dynamic_cast<CmString*> (element);
	return name && name->text8 () ? name->text8 () : "";
}

void addTrackShare (CmObject* object)
{
	if (object)
		object->addRef ();
}

void addTrackRelease (CmObject* object)
{
	if (object)
		object->release ();
}

} // namespace

// A null kind is replaced by "" since std::string cannot be built from null. A maximum below 1 is
// raised to 1, so that 0 gives the range 1 to 1 instead of an empty one.
PAddTrackController::PAddTrackController (const char8* kind, int32 maximumCount) : kind (kind ? kind : "")
{
	// A typed count outside 1 to the maximum is refused and told, not clamped.
	addValue (new UIntEntryValue (1, maximumCount < 1 ? 1 : maximumCount, 1, u"the count"), this, kTagNumber, "number");
	// The plug-in type value is not among these; makeTypeMenu adds it when a template asks for it,
	// so until then typeValue returns null.
	addBoolValue (this, kTagBrowse, "browse");
	addBoolValue (this, kTagExpose, "expose");
	addBoolValue (this, kTagOk, "ok");
	addBoolValue (this, kTagCancel, "cancel");
	addStringValue (this, kTagTrackName, "trackName");
}

PAddTrackController::PAddTrackController (const PAddTrackController& other)
: UValueContainer (other),
  configMenu (other.configMenu),
  typeMenu (other.typeMenu),
  arrangementLabel (other.arrangementLabel),
  kind (other.kind),
  result (other.result)
{
	// The initialisers copied bare pointers. Each needs its own reference, because both objects
	// release these views in their destructors.
	addTrackShare (configMenu);
	addTrackShare (typeMenu);
	addTrackShare (arrangementLabel);
}

PAddTrackController::~PAddTrackController ()
{
	// Balances the one reference the controller took for each stored view; a view the template
	// never asked for is still null and is skipped.
	addTrackRelease (configMenu);
	addTrackRelease (typeMenu);
	addTrackRelease (arrangementLabel);
}

String PAddTrackController::titleOf (const char8* kind)
{
	const AddTrackKind* entry = addTrackKindOf (kind);
	return entry ? addTrackTranslated (entry->title) : String ();
}

String PAddTrackController::actionTitleOf (const char8* kind)
{
	const AddTrackKind* entry = addTrackKindOf (kind);
	return entry ? addTrackTranslated (entry->action) : String ();
}

String PAddTrackController::nameTitleOf (const char8* kind)
{
	const AddTrackKind* entry = addTrackKindOf (kind);
	return entry ? addTrackTranslated (entry->field) : String ();
}

bool PAddTrackController::testCondition (const char8* name)
{
	if (!name)
		return false;
	const std::string_view wanted (name);
	// The template carries its own action and cancel buttons.
	if (wanted == "actionFocusNoRemote" || wanted == "cancelFocusNoRemote" || wanted == "skipAddStandardButtons")
		return true;
	const AddTrackKind* entry = addTrackKindOf (kind.c_str ());
	// For the kind "Audio", "isAddingAudio" is true and "isAddingMidi" false. With an unknown
	// kind, every name that reaches this line is false.
	return entry && wanted == entry->condition;
}

KpxEffectTypeValue* PAddTrackController::typeValue ()
{
	return dynamic_cast<KpxEffectTypeValue*> (findValueByTag (kTagPluginType));
}

UOptionMenu* PAddTrackController::makeTypeMenu (CmObject* element, bool instruments)
{
	int32 r[4];
	USkinElement::rectOf (element, r);
	// The value is made once and then reused: if the template asks again, only its menu type is
	// switched. A second value under the same tag would leave findValueByTag with two candidates.
	KpxEffectTypeValue* value = typeValue ();
	if (!value)
	{
		value = new KpxEffectTypeValue (instruments ? KpxEffectTypeValue::kInstruments : KpxEffectTypeValue::kInserts);
		value->setMenu (IPtr<UMenu>::adopt (new UMenu).get ());
		addValue (value, this, kTagPluginType, nullptr);
	}
	else
		value->setMenuType (instruments ? KpxEffectTypeValue::kInstruments : KpxEffectTypeValue::kInserts);
	// Rebuilt on both paths, so the entries fit the menu type just chosen before the new option
	// menu shows them.
	value->rebuildMenu ();
	addTrackRelease (typeMenu);
	typeMenu = new UOptionMenu (URect (r[0], r[1], r[2], r[3]), 32, value, nullptr);
	// The reference from new goes to the caller with the returned view; this second one is the
	// controller's, and keeps the menu readable after the dialog's views are gone.
	typeMenu->addRef ();
	return typeMenu;
}

void PAddTrackController::showArrangement (int32 type)
{
	// A template without "speakers", or one whose label is not built yet, has nothing to update.
	if (!arrangementLabel)
		return;
	const char16* name = speakerArrangementName (type, false);
	arrangementLabel->setName (name ? name : u"");
}

CmObject* PAddTrackController::createView (CmObject* element, CmObject* description)
{
	const std::string_view wanted (addTrackElementName (element));
	int32 r[4];
	USkinElement::rectOf (element, r);
	const URect size (r[0], r[1], r[2], r[3]);
	if (wanted == "config")
	{
		auto menu = IPtr<UMenu>::adopt (new UMenu);
		fillArrangementMenu (menu.get (), nullptr, -1, -1);
		auto value = IPtr<UMenuValue>::adopt (new UMenuValue (menu.get (), UMenuValue::kTagMode));
		// Makes this controller the target under kTagConfig, the tag by which updateFrom
		// recognises a new arrangement and refreshes the label.
		value->setTarget (this, kTagConfig, false);
		int32 type = addTrackStoredArrangement ();
		// A stored number outside the menu's range falls back to 1, not to the nearest bound, as
		// the settings may hold a number this menu does not offer.
		if (type > value->getMax () || type < value->getMin ())
			type = 1;
		value->setValue (type);
		addTrackRelease (configMenu);
		configMenu = new UOptionMenu (size, 32, value.get (), nullptr);
		configMenu->addRef ();
		return configMenu;
	}
	if (wanted == "speakers")
	{
		addTrackRelease (arrangementLabel);
		arrangementLabel = new ULabel (size, u"", 0, 0);
		arrangementLabel->addRef ();
		// Depends on the order in which the template's elements are built: the label takes the
		// menu's value if "config" came first, and otherwise starts with arrangement 1.
		showArrangement (configMenu && configMenu->getValue () ? configMenu->getValue ()->getValue () : 1);
		return arrangementLabel;
	}
	if (wanted == "plugin" || wanted == "instrument")
		return makeTypeMenu (element, wanted == "instrument");
	return UValueContainer::createView (element, description);
}

CmObject* PAddTrackController::viewCreated (CmObject* view, CmObject* element)
{
	// Replaces the text the template gave the label. A kind without a table entry has an empty
	// field title, so its label becomes empty.
	if (std::string_view (addTrackElementName (element)) == "trackName")
		if (auto* label = dynamic_cast<ULabel*> (view))
			label->setName (nameTitleOf (kind.c_str ()).text16 ());
	return view;
}

void PAddTrackController::applyScheme (UWindow& window)
{
	window.setScheme (MediaBrowserScheme::instance ());
}

void PAddTrackController::close (int32 answer)
{
	// Stored before the window is touched, because onMessage tests it: a close request that
	// arrives while the window is closing finds a result other than 0 and does not call close
	// again. The result stands even if no window is found.
	result = answer;
	UDesktop* desktop = UDesktop::instance ();
	UWindow* window = desktop ? desktop->findWindowByController (static_cast<IController*> (this)) : nullptr;
	if (!window)
		return;
	// The standard dialog around the template learns from "modal ok" that
	// it was confirmed.
	if (answer == kTagOk)
		window->handleMessage (IPtr<FMessage>::adopt (new FMessage ("modal ok")).get ());
	window->doClose ();
}

void PAddTrackController::valueChanged (UValue& value)
{
	switch (value.getTag ())
	{
		// Only a change to a value other than 0 counts as a press; a button value going back to 0
		// must not close the dialog.
		case kTagCancel:
			if (value.getValue () != 0)
				close (kTagCancel);
			break;
		case kTagOk:
			if (value.getValue () != 0)
				close (kTagOk);
			break;
		case kTagConfig: showArrangement (value.getValue ()); break;
		default: break;
	}
}

void PAddTrackController::updateFrom (CmObject* sender, int32 message)
{
	auto* value = dynamic_cast<UValue*> (sender);
	if (!value)
		return UValueContainer::updateFrom (sender, message);
	// These three tags are handled here and do not reach the base class. Changes to the others,
	// such as the count and the track name, go to the base, and runAddTrackDialog reads those
	// values at the end.
	const int32 tag = value->getTag ();
	if (tag == kTagOk || tag == kTagCancel || tag == kTagConfig)
		valueChanged (*value);
	else
		UValueContainer::updateFrom (sender, message);
}

int32 PAddTrackController::onMessage (FMessage* message)
{
	if (!message)
		return 0;
	// "CanInterpret" only asks whether a command would be taken, while "Interpret" carries it out.
	// Both get the same answer below, but side effects must stay behind the perform flag. For any
	// other message the action is null.
	const bool perform = message->hasId ("Interpret");
	auto* action =
	    perform || message->hasId ("CanInterpret") ? FCast<GAction> (message->getCmObject ("Action")) : nullptr;
	// While browsing, Up, Down, Next and Previous are not claimed here and fall through to the
	// end, which answers 0.
	const bool browsing = kind == "TrackTemplate" || getIntValue (kTagBrowse) != 0;
	if (action)
	{
		const ConstString& category = action->getCategory ();
		const ConstString& name = action->getName ();
		if (category == ConstString ("AddTrack"))
			return 1;
		if (category == ConstString ("Navigate") && (name == ConstString ("More") || name == ConstString ("Less")))
			return 1;
		if (category == ConstString ("Navigate") && (name == ConstString ("Down") || name == ConstString ("Up"))
		    && !browsing)
		{
			KpxEffectTypeValue* value = typeValue ();
			// The menu pops up only while the type value is 0. In other cases the command is still
			// claimed but changes nothing.
			if (perform && value && value->getValue () == 0 && typeMenu)
			{
				const URect frame = typeMenu->getFrame ();
				// The lower left corner in the menu's own coordinates, for example (0, 20) for a
				// menu 20 high. It is converted to screen coordinates so that the popup opens just
				// below the control.
				UPoint where (0, frame.getHeight ());
				typeMenu->localToScreen (where);
				popupValueMenu (where, value, 1, false);
			}
			return 1;
		}
		if (category == ConstString ("Preset") && (name == ConstString ("Next") || name == ConstString ("Previous"))
		    && !browsing)
		{
			if (perform)
				if (KpxEffectTypeValue* value = typeValue ())
				{
					auto steps = IPtr<KpxEffectTypeProxyValue>::adopt (new KpxEffectTypeProxyValue (value));
					// The size is cast before 1 is subtracted, so an empty table gives -1 and no
					// index passes the test below, where an unsigned size would wrap round.
					const int32 last = int32 (steps->getTable ().size ()) - 1;
					// Stepping stops at the ends and does not wrap: with five entries, Next at
					// index 4 gives 5, which is above the last index 4 and is ignored.
					const int32 at = steps->indexOfSourceValue () + (name == ConstString ("Next") ? 1 : -1);
					if (at >= 0 && at <= last)
						steps->setValueAndNotify (at);
				}
			return 1;
		}
	}
	if (message->hasId ("MsgWindowSized"))
	{
		if (auto* window = dynamic_cast<UWindow*> (message->getCmObject ("Window")))
			if (UDesktop* desktop = UDesktop::instance ())
			{
				URect frame = window->getFrame ();
				// The window's upper left corner decides which monitor counts, even if most of the
				// window lies on another. A negative index leaves the frame as it is.
				const int32 monitor = desktop->getMonitorAt (Point (frame.left, frame.top));
				Rect area;
				if (monitor >= 0 && desktop->getMonitorRect (monitor, true, area))
				{
					// Whole inside the work area, 16 pixels in: moved inside,
					// shrunk only where it is larger (cut to the area, a
					// dialog made at the screen's corner lost 16 pixels of
					// its width and height, and one beyond it was left out).
					auto fit = [] (int32& low, int32& high, int32 from, int32 to) {
						// Works on one axis at a time. With limits 16 to 1904, a window from 1800
						// to 2100 keeps its 300 pixels and moves to 1604 to 1904, one from 0 to
						// 300 moves to 16 to 316, and one 2000 wide is cut to 16 to 1904.
						const int32 size = high - low;
						if (size >= to - from)
						{
							low = from;
							high = to;
						}
						else if (low < from)
						{
							low = from;
							high = from + size;
						}
						else if (high > to)
						{
							high = to;
							low = to - size;
						}
					};
					Rect limited (frame.left, frame.top, frame.right, frame.bottom);
					fit (limited.left, limited.right, area.left + 16, area.right - 16);
					fit (limited.top, limited.bottom, area.top + 16, area.bottom - 16);
					// A frame that already fits is not set again, so a size message caused by this
					// very setFrame finds nothing to change and the exchange ends.
					if (limited.differs (frame))
						window->setFrame (URect (limited.left, limited.top, limited.right, limited.bottom), true);
				}
			}
		return 2;
	}
	if (message->hasId ("Before Open"))
	{
		if (auto* window = dynamic_cast<UWindow*> (message->getCmObject ("Window")))
			applyScheme (*window);
		return 1;
	}
	if (message->hasId ("Before Close"))
		return 1;
	// Escape or the close box: a cancel. The dialog holds only the
	// template's view, whose close would merely hide the window and leave
	// its modal loop running; it is closed here instead.
	if (message->hasId ("MsgCloseRequest"))
	{
		// A result other than 0 means close has already run. The answer is -1 in either case.
		if (result == 0)
			close (kTagCancel);
		return -1;
	}
	if (action && action->getCategory () == ConstString ("Transport"))
	{
		// The whole message is passed on, so the transport answers both the query and the command
		// itself.
		TransportDevice* transport = TransportDevice::instance ();
		return transport ? transport->handleMessage (message) : 0;
	}
	if (message->hasId ("EnquireActionButtonName"))
	{
		message->setString16 ("ActionButtonName", actionTitleOf (kind.c_str ()).text16 ());
		return 1;
	}
	return 0;
}

//--- Running the dialog --------------------------------------------------------------

bool buildAddTrackTemplateName (const char8* kind, String& name)
{
	std::string text = "MediaAddTrack";
	// A null kind counts as empty and gives "MediaAddTrackDialog"; "FX Channel" gives
	// "MediaAddTrackFXChannelDialog".
	for (const char8* c = kind ? kind : ""; *c; c++)
		if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r')
			text += *c;
	text += "Dialog";
	// The name is filled in before the skin is searched, so the caller gets it even when the
	// function returns false.
	name = String (text.c_str ());
	UIDescription* description = UIWizard::current ().getDescription ();
	return description && description->findTemplate (text.c_str ());
}

bool hasAddTrackDialog (const char8* kind)
{
	String name;
	return buildAddTrackTemplateName (kind, name);
}

bool runAddTrackDialog (const char8* kind, int32& arrangement, int32* count, int32* pluginType, String* name,
                        int32 maximumCount, const char16* givenTitle)
{
	// Held until this function returns, because the choices are read from the controller and its
	// views after the dialog has closed.
	auto controller = IPtr<PAddTrackController>::adopt (new PAddTrackController (kind, maximumCount));
	const String title = givenTitle && *givenTitle ? String (givenTitle) : PAddTrackController::titleOf (kind);
	String templateName;
	// Checked before anything opens. As with an unconfirmed dialog, the caller's out parameters
	// are left untouched.
	if (!buildAddTrackTemplateName (kind, templateName))
		return false;
	const std::string templateText (templateName.text8 () ? templateName.text8 () : "");
	// The skin's window style, and Return in a text field also presses the
	// default button ("Add Track") once the field took its text.
	constexpr uint32 kDialogTakesReturn = 0x80000000u; // the text fields' bit
	uint32 style = 0;
	if (UIDescription* skin = UIWizard::current ().getDescription ())
		if (FTemplateNode* form = skin->findTemplate (templateText.c_str ()))
			style = uint32 (form->windowStyle) | kDialogTakesReturn;
	runTemplateDialog (templateText.c_str (), static_cast<IController*> (controller.get ()), style,
	                   title.isEmpty () ? nullptr : title.text16 ());
	// runTemplateDialog returns once the modal loop has ended. Only the controller's result tells
	// a confirmation from other endings; a result still 0 counts as not confirmed.
	if (controller->getResult () != PAddTrackController::kTagOk)
		return false;
	UOptionMenu* config = controller->getConfigMenu ();
	arrangement = config && config->getValue () ? config->getValue ()->getValue () : 1;
	// Written only after a confirmation, so a cancelled dialog does not change the arrangement
	// with which the next "config" menu starts.
	FDefaultPool::instance ().setInt (PAddTrackController::kSettingsGroup, PAddTrackController::kSettingsKey,
	                                  arrangement);
	if (pluginType)
	{
		UOptionMenu* type = controller->getTypeMenu ();
		*pluginType = type && type->getValue () ? type->getValue ()->getValue () : 0;
	}
	if (count)
		*count = controller->getIntValue (PAddTrackController::kTagNumber);
	if (name)
		controller->getText (PAddTrackController::kTagTrackName, *name);
	return true;
}
