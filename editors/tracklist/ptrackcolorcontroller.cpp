/*
 * Keeps a track's colour in step between the attributes stored on the track, the values that
 * controls show, and the undoable command that changes it. A controller holds one track, listens
 * to its content node and to the project's colour set, and makes its values on first request in
 * findValue. A choice in the colour popup changes "colorIndex"; updateFrom turns that into a
 * command, and changes on the track side come back through refreshFromTrack, whose guard keeps
 * them from being taken for a new choice. The popup and the two text controls hold the controller;
 * the text controls recolour themselves whenever "colorIndex" changes. Start-up makes the auto
 * colour mode's value and, where a preference manager exists, its preference; applyAutoColor uses
 * the mode once for a track marked as new.
 */
#include "editors/tracklist/ptrackcolorcontroller.h"

#include "editors/timeviews/peventcolors.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "editors/tracklist/ptracklist.h"

#include "components/applicationservices.h"
#include "core/onetimeprocedure.h"
#include "devices/mixer/pmixerchannel.h"
#include "framework/preferences/gpreference.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mcommand.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackautocolor.h"
#include "model/tracks/mtrackevent.h"
#include "ui/controllers/icontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ucolorset.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uskinelement.h"
#include "ui/translation/utranslator.h"
#include "values/uintvalue.h"
#include "values/umiscvalues.h"
#include "values/ustringvalue.h"

#include <cstring>
#include <random>
#include <string>

DEFINE_ABSTRACT_FCLASS (MTrackEventColorController, &FController::metaClass, 1);
DEFINE_FCLASS (PTrackEventColorField, &UColorSetPopup::metaClass, 1);
DEFINE_FCLASS (PTrackEventColorTextDisp, &UTextDisplay::metaClass, 1);
DEFINE_FCLASS (PTrackEventColorTextEdit, &UTextEdit::metaClass, 1);

namespace {

// Made by startUp and released by shutDown, null outside that span. getModeValue hands it out
// without adding a reference.
UStringListValue* autoColorModeValue = nullptr;

// The track kinds asked in this order for the default colour's name.
constexpr const char8* kTrackKinds[] = {"audio", "midi", "video", "instrument", "automation", "marker", "folder",
                                        "playorder", "transpose", "tempo", "signature", "ruler", "group", "plugin",
                                        "ioChannel", "instrumentChannel", "instrumentAutomation", "tether", "effect",
                                        "midiDevice", "device"};

/** The preference follows its value into the auto colour mode; a stored 5
 * (the category mode, not one of the list's entries) is honoured. */
class PAutoColorModePreference : public GPreferenceValue
{
public:
	PAutoColorModePreference (UValue* value)
	: GPreferenceValue (GPreferenceValue::kOptionMenu, getTranslatedLiteral ("Auto Track Color Mode"), value)
	{
	}
	void readStoredMode ()
	{
		// Runs after the value has been loaded. The value's list offers entries 0 to 4 only, so a
		// stored 5 has to be read from the defaults group directly. With 5 stored, the mode
		// becomes 5 whatever the value holds; with 2 stored, the mode is taken from the value.
		int32 stored = 0;
		if (FDefaults* group = findGroup ())
			if (group->getInt (getKey ().text8 (), stored) && stored == MTrackAutoColor::kCategoryColor)
			{
				MTrackAutoColor::setMode (stored);
				return;
			}
		MTrackAutoColor::setMode (value ? value->getValue () : 0);
	}
	void updateFrom (CmObject* sender, int32 message) override
	{
		GPreferenceValue::updateFrom (sender, message);
		// An entry picked later replaces a category mode set by readStoredMode, since from then on
		// the mode is read from the value.
		if (sender == value && message == 1)
			MTrackAutoColor::setMode (value->getValue ());
	}
};

/** Follows the value's choice while no preference manager exists (tests,
 * tools): the mode stays what the value says. */
class PAutoColorModeFollower : public CmObject
{
public:
	void updateFrom (CmObject* sender, int32 message) override
	{
		if (sender == autoColorModeValue && message == 1)
			MTrackAutoColor::setMode (autoColorModeValue->getValue ());
	}
};

// One generator for all controllers, seeded on the first call. Calls are not synchronised.
std::minstd_rand& autoColorRandom ()
{
	static std::minstd_rand generator (std::random_device {}());
	return generator;
}

FViewNode* colorViewNode (CmObject* element)
{
	return dynamic_cast<FViewNode*> (USkinElement::nodeOf (element));
}

URect colorNodeRect (FViewNode& node)
{
	int32 edges[4];
	node.getRect (edges);
	return URect (edges[0], edges[1], edges[2], edges[3]);
}

// The node's own property wins; the raw XML attribute of that name is asked only when there is
// none. The result may be null, so callers test it.
const char8* colorNodeProperty (FViewNode& node, const char8* name)
{
	if (const char8* property = node.getPropertyValue (name))
		return property;
	return getXmlAttribute (node.attributes, name);
}

UFont schemeFont (int32 index)
{
	if (UScheme* scheme = UScheme::getCurrent ())
		return scheme->getFont (index);
	return UFont ();
}

// Without a current scheme the same index goes straight to UColor, so a control can still be
// built.
UColor schemeColor (int32 index)
{
	if (UScheme* scheme = UScheme::getCurrent ())
		return scheme->getColor (index);
	return UColor (index);
}

/** The text colour that reads on the track's colour. */
UColor contrastColor (MTrackEventColorController& controller, const UColor& own)
{
	// Asking for the value makes it when it does not exist yet. Without a value, or with a
	// disabled one, the track's colour does not count and the control keeps its own text colour.
	UValue* index = controller.findValue ("colorIndex");
	if (!index || !index->isEnabled ())
		return own;
	return UColor (MTrackEventColorController::isBright (controller.getEffectiveColor ()) ? 0 : 1);
}

} // namespace

//------------------------------------------------------------------------
// MTrackEventColorController
//------------------------------------------------------------------------
MTrackEventColorController::MTrackEventColorController (MEvent* event) : track (sharePtr (event))
{
	// A controller without an event stays empty: no root, no colour set, no dependents. The
	// methods below therefore test these members before using them.
	if (!track)
		return;
	// Stays null when the track's node owner is no MRoot. Then no automatic colour is given, and a
	// chosen index cannot be submitted and is put back.
	root = dynamic_cast<MRoot*> (track->getNodeOwner ());
	colorSet = sharePtr (getEventColorSet (root));
	// A track inside an automation node shows its owner's colour and never
	// gets an automatic one.
	MDataNode* parent = track->getParentNode ();
	MEvent* owner = parent && parent->isTypeOf ("MAutomationNode", true) ? parent->getPrimaryUser () : nullptr;
	if (owner && owner->isTrack () && owner != track.get ())
	{
		// The owner's colour as its own controller shows it (read here,
		// so the owner's pending automatic colour stays its own to spend).
		inAutomationNode = true;
		// A custom colour of the owner comes first, then its stored index if the set holds it,
		// then the default for its kind. With 16 colours an owner's index 15 is used, while 16 or
		// -1 falls through to the default.
		const int32 index = storedIndexOf (owner);
		if (!readCustomColorAttribute (owner, baseColor))
			baseColor = colorSet && index >= 0 && index < colorSet->count () ? colorSet->getColor (index)
			                                                                 : defaultTrackColor (owner);
	}
	else
		baseColor = defaultTrackColor (track.get ());
	if (colorSet)
		colorSet->addDependent (this);
	// The node is kept here so that the destructor takes the dependent off the very node it was
	// added to, whatever the track returns by then.
	contentNode = sharePtr (track->getChildNode ());
	if (contentNode)
		contentNode->addDependent (this);
	// Comes last because autoColorIndex reads root, colorSet and inAutomationNode, which must be
	// settled by now.
	applyAutoColor ();
}

// The copy registers itself with the set and the node, since its destructor removes one
// registration of its own. The three values are not taken over from the other controller: each
// controller is the target of its own values and releases them itself.
MTrackEventColorController::MTrackEventColorController (const MTrackEventColorController& other)
    : FController (other), track (other.track), root (other.root), colorSet (other.colorSet),
      contentNode (other.contentNode), baseColor (other.baseColor), inAutomationNode (other.inAutomationNode)
{
	if (colorSet)
		colorSet->addDependent (this);
	if (contentNode)
		contentNode->addDependent (this);
}

MTrackEventColorController::~MTrackEventColorController ()
{
	if (contentNode)
		contentNode->removeDependent (this);
	if (colorSet)
		colorSet->removeDependent (this);
	// The target is cleared before the release because a control may still hold the value. A later
	// change would otherwise be reported to a controller that is gone.
	auto drop = [] (auto*& value) {
		if (!value)
			return;
		value->setTarget (nullptr, 0, false);
		value->release ();
		value = nullptr;
	};
	drop (colorIndexValue);
	drop (colorSpecValue);
	drop (invColorValue);
}

bool MTrackEventColorController::isBright (const UColor& color)
{
	return color.isBrighterThan (0.5f);
}

// Gives -1 for a null event or a track without the attribute. The index is returned as stored and
// may lie beyond the current set, so callers check the range.
int32 MTrackEventColorController::storedIndexOf (MEvent* event)
{
	FIntIDAttribute* stored = event ? event->findAttribute (MColorCommand::kIndexKey) : nullptr;
	return stored ? int32 (stored->getInt ()) : -1;
}

// The first word in kTrackKinds that the event answers to decides, so the order of that table
// matters. A "midi" track asks the scheme for "midiTrackDefaultColor", then for
// "otherTrackDefaultColor", and ends at UColor (7) when neither is named or no scheme is set. A
// null event counts as "device".
UColor MTrackEventColorController::defaultTrackColor (MEvent* event)
{
	const char8* kind = "device";
	if (event)
		for (const char8* word : kTrackKinds)
			if (event->isKind (word))
			{
				kind = word;
				break;
			}
	UColor color (7);
	if (UScheme* scheme = UScheme::getCurrent ())
	{
		const std::string name = std::string (kind) + "TrackDefaultColor";
		if (!scheme->getNamedColor (name.c_str (), color) && !scheme->getNamedColor ("otherTrackDefaultColor", color))
			color = UColor (7);
	}
	return color;
}

int32 MTrackEventColorController::colorCount () const
{
	return colorSet ? colorSet->count () : 0;
}

// A custom colour beats an index, and baseColor is the last resort. Once "colorIndex" exists it is
// read instead of the stored attribute, so on a track without a custom colour a fresh choice shows
// even before its command has changed the track.
UColor MTrackEventColorController::getEffectiveColor () const
{
	UColor custom;
	if (readCustomColorAttribute (track.get (), custom))
		return custom;
	const int32 index = colorIndexValue ? colorIndexValue->getValue () : storedIndexOf (track.get ());
	if (index != -1 && colorSet && index >= 0 && index < colorSet->count ())
		return colorSet->getColor (index);
	return baseColor;
}

void MTrackEventColorController::updateColorIndex ()
{
	if (!colorIndexValue)
		return;
	// The set may have grown or shrunk since the last call, so the range is set before the index.
	// A set of 16 gives a highest index of 15; an empty set gives -1, which leaves only the
	// default.
	colorIndexValue->setMax (colorCount () - 1);
	int32 index = -1;
	UColor custom;
	// A custom colour is shown as the index of the same colour in the set, if there is one. The
	// stored index is not consulted then, as the custom colour hides it.
	if (readCustomColorAttribute (track.get (), custom))
		index = colorSet ? colorSet->indexOfColor (custom) : -1;
	else
		index = storedIndexOf (track.get ());
	if (index >= colorCount ())
		index = -1; // an index the set does not hold shows the default colour
	// Setting only a differing index avoids needless change messages to the controls that follow
	// this value.
	if (colorIndexValue->getValue () != index)
		colorIndexValue->setValue (index);
}

void MTrackEventColorController::updateColorSpec ()
{
	if (colorSpecValue)
		colorSpecValue->setColor (getEffectiveColor (), false);
}

void MTrackEventColorController::applyAutoColor ()
{
	if (!track)
		return;
	int32 index = -1;
	// The mark is removed before an index is sought, so it is spent by the first attempt even when
	// the mode yields no colour. A second controller for the same track, or a later findValue,
	// then leaves the colour alone.
	if (track->hasAttribute (MTrackAutoColor::kAutoColorKey))
	{
		track->removeAttribute (MTrackAutoColor::kAutoColorKey);
		index = autoColorIndex ();
	}
	if (index == -1)
		return;
	// The new track's own state, as its insertion left it: no undo step of
	// its own (undoing the insertion takes the track away).
	track->removeAttribute (MColorCommand::kColorKey);
	// The custom colour had to go first, because getEffectiveColor would prefer it to this index.
	track->setInt (MColorCommand::kIndexKey, index);
	// This runs before findValue has made the controller the value's target, so the automatic
	// colour does not arrive in updateFrom as a user's choice and makes no undo step.
	if (colorIndexValue)
		colorIndexValue->setValue (index);
	if (MDataNode* node = track->getChildNode ())
		node->markChanged (MDataNode::kChildChanged);
}

// Returns -1 for "give no colour". That holds while the root is activating, so loading a project
// colours nothing, and for tracks inside an automation node, which show their owner's colour.
int32 MTrackEventColorController::autoColorIndex ()
{
	if (!root || root->isActivating () || inAutomationNode)
		return -1;
	const int32 count = colorCount ();
	if (count <= 0)
		return -1; // an empty set has no colour to give
	switch (MTrackAutoColor::getMode ())
	{
		case MTrackAutoColor::kPreviousColor:
		{
			const int32 previous = previousTrackColorIndex ();
			return previous == -1 ? 9 : previous;
		}
		case MTrackAutoColor::kPreviousColorPlusOne:
		{
			const int32 previous = previousTrackColorIndex ();
			if (previous == -1)
				return 9;
			// Wraps at the end of the set: with 16 colours, 3 gives 4 and 15 gives 0. The -1 case
			// is handled above, as it would otherwise come out as index 0.
			return (previous + 1) % count;
		}
		case MTrackAutoColor::kLastAppliedColor: return lastAppliedColorIndex ();
		case MTrackAutoColor::kRandomColor:
		{
			const int32 previous = previousTrackColorIndex ();
			int32 index = int32 (autoColorRandom () () % uint32 (count));
			// Draws again until the colour differs from the track above. The count test is needed
			// because a set of one colour could never differ and the loop would not end. A
			// previous index of -1 equals no draw, so the first one stands.
			while (count > 1 && index == previous)
				index = int32 (autoColorRandom () () % uint32 (count));
			return index;
		}
		// The default colour mode ends here and so does the category mode: neither writes an index
		// to the track.
		default: return -1;
	}
}

// Looks for the track above first among the visible rows, then in the track list, and returns its
// index in the colour set. The result is -1 when there is no such track or it has no index; the
// modes above treat that as "no previous colour".
int32 MTrackEventColorController::previousTrackColorIndex () const
{
	MEvent* above = nullptr;
	if (PTrackListCollection* lists = root ? getRootTrackLists (root) : nullptr)
	{
		for (int32 i = 0, n = lists->countEntries (); i < n; i++)
		{
			PTrackListEntry* entry = lists->getEntry (i);
			if (!entry || entry->getTrack () != track.get ())
				continue;
			PTrackListEntry* previous = i > 0 ? lists->getEntry (i - 1) : nullptr;
			above = previous ? previous->getTrack () : nullptr;
			break;
		}
	}
	if (!above)
	{
		// Without rows yet (the track was just inserted): the track list's
		// order.
		MDataNode* list = track ? track->getParentNode () : nullptr;
		// Starts at 1 because the first child has nothing above it. This search also runs when the
		// track's row is the first one or the row above it carries no track.
		for (int32 i = 1, n = list ? list->countChildren () : 0; i < n; i++)
			if (list->childAt (i) == track.get ())
			{
				above = list->childAt (i - 1);
				break;
			}
	}
	if (!above)
		return -1;
	UColor custom;
	// A custom colour counts only if the set contains it; the stored index beneath it is not used
	// in its place.
	if (readCustomColorAttribute (above, custom))
		return colorSet ? colorSet->indexOfColor (custom) : -1;
	return storedIndexOf (above);
}

int32 MTrackEventColorController::lastAppliedColorIndex () const
{
	UDesktop* desktop = UDesktop::instance ();
	if (!desktop || !colorSet)
		return -1;
	// The first window, in the desktop's order, whose controller offers a "currentcolor" value
	// with a colour decides. Later windows are not asked, even if that colour is not in the set.
	for (int32 i = 0, n = desktop->countWindows (); i < n; i++)
	{
		UWindow* window = desktop->getWindowAt (i);
		IController* controller = window ? window->getController () : nullptr;
		auto* current = controller ? FCast<UColorValue> (controller->findValue ("currentcolor")) : nullptr;
		UColor color;
		if (current && current->getColor (color))
			return colorSet->indexOfColor (color);
	}
	return -1;
}

// Each value is made on its first request and then kept until the controller is destroyed. The
// caller gets a borrowed pointer and must add its own reference to keep it longer. Unknown and
// null names give null.
UValue* MTrackEventColorController::findValue (const char8* name)
{
	if (!name)
		return nullptr;
	if (std::strcmp (name, "colorIndex") == 0)
	{
		if (!colorIndexValue)
		{
			colorIndexValue = new UIntValue (-1, colorCount ());
			colorIndexValue->setValue (-1);
			// The order matters: a pending automatic colour is settled, then the index is read
			// from the track, and only then does the controller become the target. With the target
			// set earlier, this first filling would look like a user's choice and could submit a
			// command.
			applyAutoColor ();
			updateColorIndex ();
			colorIndexValue->setTarget (this, 0, false);
		}
		return colorIndexValue;
	}
	if (std::strcmp (name, "colorSpec") == 0)
	{
		if (!colorSpecValue)
		{
			// Makes the index value first, so that the colour read on the next line already
			// includes an automatic colour and the checked index.
			findValue ("colorIndex");
			colorSpecValue = new UColorValue (getEffectiveColor ());
			colorSpecValue->setTarget (this, 0, false);
		}
		return colorSpecValue;
	}
	if (std::strcmp (name, "invcolor") == 0)
	{
		if (!invColorValue)
		{
			// Holds 1 for a bright track colour and 0 for a dark one. It gets no target, so
			// writing to it, as followTrackColor does, never comes back to updateFrom.
			invColorValue = new UValue;
			invColorValue->setValue (isBright (getEffectiveColor ()) ? 1 : 0);
		}
		return invColorValue;
	}
	return nullptr;
}

// Brings the values that exist in line with the track and creates none. While the flag is set, the
// index value's own message is not taken for a choice, and a nested call returns at once. Without
// it, undoing a colour change would submit a new command.
void MTrackEventColorController::refreshFromTrack ()
{
	if (refreshing)
		return;
	refreshing = true;
	updateColorIndex ();
	updateColorSpec ();
	if (invColorValue)
		invColorValue->setValue (isBright (getEffectiveColor ()) ? 1 : 0);
	refreshing = false;
}

void MTrackEventColorController::updateFrom (CmObject* sender, int32 message)
{
	if (!sender)
		return;
	if (colorIndexValue && sender == colorIndexValue)
	{
		if (message == 1 && !refreshing && track)
		{
			// The user chose an index: one undo step; the track keeps its
			// colour when the step cannot be made.
			const int32 chosen = colorIndexValue->getValue ();
			UColor custom;
			// A custom colour makes any choice a real change, even one equal to the stored index,
			// because the custom colour hides that index. With index 3 stored and no custom
			// colour, choosing 3 adds no undo step.
			const bool same = !readCustomColorAttribute (track.get (), custom) && chosen == storedIndexOf (track.get ());
			if (!same)
			{
				// The command is not applied here but submitted to the root. On failure, or
				// without a root, refreshFromTrack sets the value back to what the track holds.
				auto command = adoptPtr (new MColorCommand (track.get (), chosen, track->getParentNode ()));
				if (!root || !command->submit (translateText16 (u"Change Track Color"), root))
					refreshFromTrack ();
			}
			updateColorSpec ();
		}
		if (invColorValue)
			invColorValue->setValue (isBright (getEffectiveColor ()) ? 1 : 0);
		return;
	}
	if (colorSpecValue && sender == colorSpecValue)
	{
		// The value shows the track's colour; a colour is chosen by index.
		updateColorSpec ();
		return;
	}
	if (contentNode && sender == contentNode.get ())
	{
		if (root && (root->getRootFlags () & 0x4) != 0)
			return;
		refreshFromTrack ();
		return;
	}
	if (colorSet && sender == colorSet.get ())
	{
		// An edited colour set can change how the track looks although its index is the same, so
		// the content node is marked for those who follow it. The refresh also adjusts the index
		// range to the new number of colours.
		if (track && track->getChildNode ())
			track->getChildNode ()->markChanged (MDataNode::kChildChanged);
		refreshFromTrack ();
		return;
	}
	FController::updateFrom (sender, message);
}

// Chooses the control by the name of the skin node. Null means that no control is made: for an
// unknown name, a missing track, or when what the control should show (colour set, mixer channel,
// name value) is not there.
CmObject* MTrackEventColorController::createView (CmObject* element, CmObject* description)
{
	FViewNode* node = colorViewNode (element);
	if (!node || !track)
		return nullptr;
	const std::string& name = node->name;
	const URect rect = colorNodeRect (*node);
	if (name == "colorfield")
	{
		if (!colorSet)
			return nullptr;
		uint32 style = 0;
		if (const char8* words = colorNodeProperty (*node, "style"))
			if (std::strstr (words, "arrow"))
				style |= UColorSetPopup::kArrow;
		return new PTrackEventColorField (this, rect, style);
	}
	if (name == "kpxiTitle")
	{
		const char8* data = colorNodeProperty (*node, "data");
		auto text = adoptPtr (new UStringValue (String (data ? data : "").text16 ()));
		UFont font = schemeFont (5);
		return new PTrackEventColorTextDisp (this, rect, text.get (), font, schemeColor (13), 1);
	}
	if (name == "mixerIndex")
	{
		auto* channel = FCast<PMixerChannel> (PTrackController::channelOf (track.get ()));
		if (!channel)
			return nullptr;
		return new PTrackEventColorTextDisp (this, rect, channel->getMixerIndexValue (), schemeFont (6), UColor (0), 1);
	}
	if (name == "colortrackname" || name == "colormixername")
	{
		UValue* value = nullptr;
		IController* owner = nullptr;
		// The track's name comes from the description object, which has to be a controller with a
		// "name" value; this controller offers no such value itself.
		if (name == "colortrackname")
			owner = description ? dynamic_cast<IController*> (description) : nullptr;
		if (owner)
			value = owner->findValue ("name");
		if (!value)
			return nullptr;
		// The scheme's colour stands unless the node names one in "defaultcolor". It is the text's
		// own colour, used whenever the track's colour does not count.
		UColor text = schemeColor (13);
		if (const char8* named = colorNodeProperty (*node, "defaultcolor"))
			UColor::parse (named, text);
		uint32 style = 1;
		if (const char8* tip = colorNodeProperty (*node, "autotooltip"))
			if (std::strcmp (tip, "true") == 0)
				style |= 0x1000;
		return new PTrackEventColorTextEdit (this, rect, value, schemeFont (5), text, style);
	}
	return nullptr;
}

UStringListValue* MTrackEventColorController::getModeValue ()
{
	return autoColorModeValue;
}

// Makes the mode value even without a preference manager, so getModeValue works after it in either
// case. The value starts at 0, the default colour, and a stored setting is loaded afterwards.
bool MTrackEventColorController::startUp ()
{
	if (!autoColorModeValue)
	{
		const char16* texts[] = {getTranslatedLiteral ("Use Default Event Color"),
		                         getTranslatedLiteral ("Use Previous Track Color"),
		                         getTranslatedLiteral ("Use Previous Track Color +1"),
		                         getTranslatedLiteral ("Use Last Applied Color"),
		                         getTranslatedLiteral ("Use Random Track Color"), nullptr};
		autoColorModeValue = new UStringListValue (texts);
		autoColorModeValue->setValue (0);
		autoColorModeValue->setTarget (new PAutoColorModeFollower, 0, true);
	}
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!manager)
		return true;
	autoColorModeValue->addRef (); // the preference's own reference
	auto* mode = new PAutoColorModePreference (autoColorModeValue);
	mode->setCategory ("Color");
	// A stored setting comes into the value (the key stores it when absent).
	if (!mode->setKey ("Track", "Auto Color Mode"))
		mode->load ();
	// Needed even after a successful load, as the value alone cannot express the category mode.
	mode->readStoredMode ();
	manager->addPreference (mode, {String (getTranslatedLiteral ("Editing")),
	                               String (getTranslatedLiteral ("Project & Mixer"))});
	mode->release ();
	return true;
}

bool MTrackEventColorController::shutDown ()
{
	// The pointer is cleared before the reference is dropped, so nothing that runs during the
	// release can reach the value through getModeValue.
	if (autoColorModeValue)
		std::exchange (autoColorModeValue, nullptr)->release ();
	// The mode lives outside the value and would otherwise keep its last setting after the value
	// is gone.
	MTrackAutoColor::setMode (0);
	return true;
}

ONE_TIME_STARTUP (trackEventColorStartUp, "MTrackEventColorController", 50)
{
	return MTrackEventColorController::startUp ();
}

ONE_TIME_SHUTDOWN (trackEventColorShutDown, "MTrackEventColorController", 50)
{
	return MTrackEventColorController::shutDown ();
}

//------------------------------------------------------------------------
// PTrackEventColorField
//------------------------------------------------------------------------
PTrackEventColorField::PTrackEventColorField (MTrackEventColorController* owner, const URect& size, uint32 style)
: UColorSetPopup (owner ? owner->getColorSet () : nullptr, size, style | 0x200,
                  owner ? owner->findValue ("colorIndex") : nullptr),
  controller (sharePtr (owner))
{
	if (controller)
		setDefaultColor (controller->getBaseColor ());
}

void PTrackEventColorField::draw (const URect& area)
{
	UValue* shown = getValue ();
	if (!controller || (shown && !shown->isEnabled ()))
		return;
	// Index -1 stands for "no index of the set", which the popup shows in its default colour; that
	// has to be the track's base colour.
	if (shown && shown->getValue () == -1)
		setDefaultColor (controller->getBaseColor ());
	if ((getFlags () & 0x20000000) != 0)
		return;
	UColor custom;
	// A custom colour may have no index in the set, so the popup could not show it by itself. The
	// field is then filled with the effective colour, from 0, 0 over the client size, and the
	// popup's own drawing is skipped.
	if (readCustomColorAttribute (controller->getTrack (), custom))
	{
		UDrawPort port (this);
		const URect& client = getClientRect ();
		port.setBrush (UBrush (controller->getEffectiveColor ()));
		port.drawRect (URect (0, 0, client.getWidth (), client.getHeight ()));
		return;
	}
	UColorSetPopup::draw (area);
}

//------------------------------------------------------------------------
// The text controls
//------------------------------------------------------------------------
namespace {

// Shared by both text controls: gives the font black or white-style contrast through
// contrastColor, or the control's own colour where the track's does not count. It then renews
// "invcolor" and repaints. It works on a copy of the font, which must be set back to take effect.
template <class Control> void followTrackColor (Control& control, MTrackEventColorController* controller,
                                                const UColor& own, bool edit)
{
	if (!controller)
		return;
	const UColor color = contrastColor (*controller, own);
	UFont font = control.getFont ();
	font.setColor (color);
	control.setFont (font);
	if (UValue* inverted = controller->findValue ("invcolor"))
		inverted->setValue (MTrackEventColorController::isBright (controller->getEffectiveColor ()) ? 1 : 0);
	(void)edit;
	control.invalidate ();
}

} // namespace

// The control's own colour is kept in textColor, because the font's colour is overwritten by each
// track colour and could not be recovered from there.
PTrackEventColorTextDisp::PTrackEventColorTextDisp (MTrackEventColorController* owner, const URect& size,
                                                    UValue* value, const UFont& font, const UColor& color,
                                                    uint32 style)
: UTextDisplay (size, style | 0x200, value, nullptr), controller (sharePtr (owner)), textColor (color)
{
	UFont shown = font;
	shown.setColor (color);
	setFont (shown);
	if (controller)
		colorIndex = sharePtr (controller->findValue ("colorIndex"));
	if (colorIndex)
		colorIndex->addDependent (this);
	// Called once here, since no message has come yet and the text would stay in its own colour
	// until the next change.
	followTrackColor (*this, controller.get (), textColor, false);
}

PTrackEventColorTextDisp::~PTrackEventColorTextDisp ()
{
	// The value can outlive this control, as the controller and other controls hold it too, so the
	// registration must not stay behind.
	if (colorIndex)
		colorIndex->removeDependent (this);
}

void PTrackEventColorTextDisp::updateFrom (CmObject* sender, int32 message)
{
	// Colour changes are handled here and not passed on; messages from the text value go to the
	// base class, which keeps the shown text current.
	if (colorIndex && sender == colorIndex.get ())
	{
		followTrackColor (*this, controller.get (), textColor, false);
		return;
	}
	UTextDisplay::updateFrom (sender, message);
}

// Follows the track's colour just as PTrackEventColorTextDisp does, but as an editable field. The
// shared controller reference keeps the controller alive for as long as the field exists.
PTrackEventColorTextEdit::PTrackEventColorTextEdit (MTrackEventColorController* owner, const URect& size,
                                                    UValue* value, const UFont& font, const UColor& color,
                                                    uint32 style)
: UTextEdit (size, style | 0xA80, value, nullptr), controller (sharePtr (owner)), textColor (color)
{
	UFont shown = font;
	shown.setColor (color);
	setFont (shown);
	if (controller)
		colorIndex = sharePtr (controller->findValue ("colorIndex"));
	if (colorIndex)
		colorIndex->addDependent (this);
	followTrackColor (*this, controller.get (), textColor, true);
}

PTrackEventColorTextEdit::~PTrackEventColorTextEdit ()
{
	if (colorIndex)
		colorIndex->removeDependent (this);
}

void PTrackEventColorTextEdit::updateFrom (CmObject* sender, int32 message)
{
	// Only the font changes on a colour message, so it does not reach UTextEdit.
	if (colorIndex && sender == colorIndex.get ())
	{
		followTrackColor (*this, controller.get (), textColor, true);
		return;
	}
	UTextEdit::updateFrom (sender, message);
}
