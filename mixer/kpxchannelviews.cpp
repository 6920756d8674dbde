// The mixer channel's views: which skin template serves each strip type,
// the sub-views it makes itself, the feature words the skin's conditions
// see, the named components a template binds to and the section names of
// the strip's view menu.
#include "mixer/kpxchannel.h"

#include "engine/bus/kpxopbus.h"
#include "mixer/aslotfolder.h"
#include "mixer/ikpxchannelstage.h"
#include "mixer/kpxmixerdevice.h"

#include "components/applicationservices.h"
#include "devices/mixer/pslotfilters.h"
#include "objects/cmstring.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "ui/views/ubaseview.h"
#include "values/ustringvalue.h"

#include <cctype>
#include <cstring>
#include <utility>

namespace
{

// Both makers are shared by all channels and start out null. The code that calls them tests for
// null first and then returns null itself, so a channel can answer view requests before a maker is
// installed.
KPXChannel::SlotDragViewMaker gSlotDragViewMaker = nullptr;
KPXChannel::StripMaker gStripMaker = nullptr;

/** The stages' component names, and the names strips of before bind ("eq",
 * "comp"). */
constexpr const char8* kStageComponentNames[IKpxChannelStage::kKindCount] = {"inputFilter", "eqs", "compressor"};
// Indexed by stage kind in step with the table above, so both need the same order. The null says
// that the input filter has no older name, which is why getComponentByName tests the entry before
// it compares.
constexpr const char8* kStageComponentOlderNames[IKpxChannelStage::kKindCount] = {nullptr, "eq", "comp"};

// The prefix must hold at least length characters. The text may be shorter: its terminator ends
// the comparison as a mismatch, so nothing behind it is read.
bool startsWithNoCase (const char8* text, const char8* prefix, size_t length)
{
	// The casts to unsigned char matter because std::tower-style character calls are undefined for
	// negative values, which a plain char can hold for text outside ASCII.
	for (size_t i = 0; i < length; i++)
		if (!text[i] || std::tolower (static_cast<unsigned char> (text[i])) != std::tolower (static_cast<unsigned char> (prefix[i])))
			return false;
	return true;
}

/** "name" alone, or "name/rest" (rest into the out): with the name in any
 * case when asked. */
bool namesComponent (const char8* name, const char8* component, bool anyCase, const char8*& rest)
{
	const size_t length = std::strlen (component);
	const bool match = anyCase ? startsWithNoCase (name, component, length) : std::strncmp (name, component, length) == 0;
	if (!match)
		return false;
	// After a match the name has at least length characters, so name[length] is either its
	// terminator or the character behind the component. "sendsX" matches "sends" up to here, but
	// the X is neither end nor slash and the answer is false.
	if (name[length] == 0)
	{
		rest = nullptr;
		return true;
	}
	if (name[length] == '/')
	{
		// The rest points into the caller's name and lives no longer than it. "inserts/slot1"
		// gives "slot1", while "inserts/" gives an empty string and not null, so it still counts
		// as a lookup inside the folder.
		rest = name + length + 1;
		return true;
	}
	return false;
}

} // namespace

//------------------------------------------------------------------------
// Strip types
//------------------------------------------------------------------------

const char8* KPXChannel::getStripTemplateName (int32 type)
{
	// The answer follows what the channel holds at the time of the call, so the same type can name
	// another template once a folder or a stage comes or goes. The equalizer counts as present
	// when its stage exists or when the configuration asks for one.
	const bool inserts = insertFolder != nullptr;
	const bool eq = stages[IKpxChannelStage::kEqualizer] != nullptr || config.hasEQ;
	const bool sends = sendFolder != nullptr;
	switch (type)
	{
		case kNoStripType: return nullptr;
		case kSmallStrip: return kSmallStripTemplate;
		case kNormalStrip: return kNormalStripTemplate;
		case 4098: return "KPXChannelExtraStripSmall";
		case 4099: return "KPXChannelExtraLogoStrip";
		case kEmptySection: return "KPXChannelEmptyStrip";
		case kInsertSection: return inserts ? "KPXChannelInsertStrip" : "KPXChannelMeterStrip";
		// The EQ sections have no replacement template. Null makes createStrip return null, and
		// createSubView then puts an empty view in the section's place.
		case kEqSection: return eq ? "KPXChannelEQStrip1" : nullptr;
		case kEqCurveSection: return eq ? "KPXChannelEQStrip2" : nullptr;
		// A sends section on a channel without sends shows something else instead of nothing, and
		// each of the three send types has its own replacement.
		case kSendSection: return sends ? "KPXChannelSendStrip18" : "KPXChannelPannerStripView";
		case kSends14Section: return sends ? "KPXChannelSendStrip14" : "KPXChannelMeterStrip";
		case kSends58Section: return sends ? "KPXChannelSendStrip58" : "KPXChannelOverview";
		case kPannerSection: return "KPXChannelPannerStripView";
		case kMeterSection: return "KPXChannelMeterStrip";
		case kOverviewSection: return "KPXChannelOverview";
		case kUserPanelSection: return "UserPanelStrip";
		// Without a foldback folder this type is answered as the hardware section. A channel that
		// has no sub-controller either thus ends at "KPXChannelOverview".
		case kStudioSendSection:
			if (foldbackFolder)
				return "KPXChannelStudioStrip14";
			[[fallthrough]];
		case kHardwareSection: return getSubController () ? "KPXChannelExHardware" : "KPXChannelOverview";
		case kDirectRoutingSection: return directRoutingFolder ? "KPXChannelDirectRoutingStrip" : nullptr;
		case 4239: return queryFeature ("disk") ? "KPXChannelWaveformStrip" : "KPXChannelEmptyStrip";
		case 4480: return "KPXChannelEmptyStripSmall";
		case 4486: return sends ? "KPXChannelOverviewSmall" : "KPXChannelMeterStripSmall";
		case 4488: return "KPXChannelMeterStripSmall";
		case 4491:
		case 4492: return "KPXChannelOverviewSmall";
		case 4493: return "KPXChannelDirectRoutingStripSmall";
		case 4494: return queryFeature ("disk") ? "KPXChannelWaveformStripSmall" : "KPXChannelEmptyStripSmall";
		// Types not listed still get a template, never null. With both EQ and inserts, 4485 lies
		// above 4480 and gives the small overview, while 4100 gives the small meter strip on the
		// same channel.
		default: return type > 4480 && eq && inserts ? "KPXChannelOverviewSmall" : "KPXChannelMeterStripSmall";
	}
}

CmObject* KPXChannel::createStrip (int32 type)
{
	// A type without a template ends here, before the strip maker or the skin is asked.
	const char8* name = getStripTemplateName (type);
	if (!name)
		return nullptr;
	// The two channel strips build themselves (and again when the routing
	// changes); the sections are the skin's templates on this channel.
	if (type == kSmallStrip || type == kNormalStrip)
		return gStripMaker ? gStripMaker (this, name) : nullptr;
	return UIWizard::current ().createTemplateView (name, static_cast<IController*> (this));
}

CmObject* KPXChannel::createView (int32 type)
{
	// View types and strip types are the same numbers, so a view request needs no mapping.
	return createStrip (type);
}

// List 0 holds the two widths, list 1 the sections, and other numbers give null. The list is newly
// made and its reference passes to the caller, who has to release it.
UStringListValue* KPXChannel::getStripSectionNames (int32 list)
{
	auto tr = [] (const char8* text) { return getTranslatedLiteral (text); };
	if (list == 0)
	{
		auto* names = new UStringListValue;
		names->appendString (tr ("Narrow"));
		names->appendString (tr ("Wide"));
		return names;
	}
	if (list != 1)
		return nullptr;
	const bool inserts = insertFolder != nullptr;
	const bool eq = stages[IKpxChannelStage::kEqualizer] != nullptr || config.hasEQ;
	const bool sends = sendFolder != nullptr;
	// The overview entry needs inserts and EQ together, and the user panel builds on the same
	// condition plus an edition feature.
	const bool overview = inserts && eq;
	// A section the channel lacks keeps its place as an empty string, so an index means the same
	// section on each channel. "Meter" stays at 8 even when the entries 1 to 7 are empty. A new
	// section needs its entry here at the right position, because an array with too few
	// initialisers would end in null pointers.
	const char16* entries[kSectionCount] = {
	    tr ("Empty"),
	    inserts ? tr ("Inserts") : u"",
	    eq ? tr ("EQs") : u"",
	    eq ? tr ("EQs Curve") : u"",
	    sends ? tr ("Sends") : u"",
	    sends ? tr ("Sends 1-4") : u"",
	    sends ? tr ("Sends 5-8") : u"",
	    KpxEditionFeatures::getValue ("SURROUND") != 0 ? tr ("Panner") : u"",
	    tr ("Meter"),
	    overview ? tr ("Overview") : u"",
	    overview && KpxEditionFeatures::getValue ("DEVICE_PANELS") != 0 ? tr ("User Panel") : u"",
	    foldbackFolder ? tr ("Studio Sends") : u"",
	    getSubController () ? tr ("Hardware") : u"",
	    directRoutingFolder ? tr ("Direct Routing") : u"",
	};
	auto* names = new UStringListValue;
	// Empty entries are appended too, since skipping them would shift the indices behind them.
	for (const char16* entry : entries)
		names->appendString (entry);
	return names;
}

//------------------------------------------------------------------------
// Sub-views
//------------------------------------------------------------------------

KPXChannel::StripMaker KPXChannel::setStripMaker (StripMaker maker)
{
	// The previous maker goes back to the caller, who can put it in again later.
	return std::exchange (gStripMaker, maker);
}

KPXChannel::SlotDragViewMaker KPXChannel::setSlotDragViewMaker (SlotDragViewMaker maker)
{
	return std::exchange (gSlotDragViewMaker, maker);
}

// Requests are tried in a fixed order: the slot drag view, the strip section, the folders' own
// views, then the base class. The first two return in each of their branches, so a drag view
// without a slot gives null and is not offered to the folders.
CmObject* KPXChannel::createSubView (CmObject* element, CmObject* description)
{
	// The same element is read in two ways, as a string for the view's name and as a skin node for
	// its attributes. If either is missing, both named cases are passed over.
	auto* name = FCast<CmString> (element);
	auto* node = dynamic_cast<FViewNode*> (USkinElement::nodeOf (element));
	const char8* viewName = name ? name->text8 () : nullptr;
	if (viewName && node && std::strcmp (viewName, "SlotDragView") == 0)
	{
		const char8* which = getXmlAttribute (node->attributes, "folder");
		ASlotFolder* folder = which && std::strcmp (which, "insert-slots") == 0 ? insertFolder
		                      : which && std::strcmp (which, "send-slots") == 0   ? sendFolder
		                                                                         : nullptr;
		int32 number = 0;
		// The skin counts slots from 1 and the folder from 0, so slot="1" asks for getSlot (0). An
		// unknown folder word or a missing slot attribute leaves the slot null.
		ASlot* slot = folder && getXmlAttributeInt (node->attributes, "slot", number) ? folder->getSlot (number - 1) : nullptr;
		if (!slot)
			return nullptr;
		int32 r[4];
		USkinElement::rectOf (element, r);
		return gSlotDragViewMaker ? gSlotDragViewMaker (URect (r[0], r[1], r[2], r[3]), folder, slot) : nullptr;
	}
	if (viewName && node && std::strcmp (viewName, kStripSectionView) == 0)
	{
		// A section of a strip: the template the channel's strip type names
		// (none: an empty view, so the strip keeps its layout), in the
		// element's rectangle with its attachment.
		int32 type = kNoStripType;
		// Without a type attribute the value stays kNoStripType, which has no template and so
		// leads to the empty view.
		getXmlAttributeInt (node->attributes, "type", type);
		int32 r[4];
		USkinElement::rectOf (element, r);
		UView* view = nullptr;
		// The two whole strips are kept out here, so a section cannot place a complete strip
		// inside a strip. They get the empty view as well.
		if (type != kSmallStrip && type != kNormalStrip)
			view = dynamic_cast<UView*> (createStrip (type));
		if (!view)
			view = new UView (URect (r[0], r[1], r[2], r[3]));
		URect frame (r[0], r[1], r[2], r[3]);
		// An element without a width takes the template's own: at left 10 with a template 80 wide,
		// right becomes 90. The height is treated the same way and independently of the width.
		if (frame.getWidth () < 1)
			frame.right = frame.left + view->getFrame ().getWidth ();
		if (frame.getHeight () < 1)
			frame.bottom = frame.top + view->getFrame ().getHeight ();
		view->setFrame (frame, false);
		return view;
	}
	// The folders and the panner make views of their own.
	for (ASlotFolder* folder : {insertFolder, sendFolder, directRoutingFolder})
		if (folder)
			if (CmObject* made = folder->createSubView (element, description))
				return made;
	return PMixerChannel::createSubView (element, description);
}

//------------------------------------------------------------------------
// Feature words and components
//------------------------------------------------------------------------

bool KPXChannel::queryFeature (const char8* name)
{
	if (!name)
		return false;
	// The base class is asked first and its yes is final. The words below can add features but
	// cannot take back one that the base grants.
	if (PMixerChannel::queryFeature (name))
		return true;
	struct KindWord
	{
		const char8* word;
		int32 kind;
	};
	static constexpr KindWord kindWords[] = {
	    {"disk", kAudioChannel},           {"synth", kSynthChannel},
	    {"instrument", kInstrumentChannel}, {"tether", kTetherChannel},
	    {"submixer", kGroupChannel},        {"fxmixer", kEffectChannel},
	    {"input", kInputChannel},           {"output", kOutputChannel},
	    {"returnChannel", kExternalReturnChannel}, {"phonesChannel", kHeadphoneChannel},
	    {"talkbackChannel", kTalkbackChannel}, {"speakerChannel", kSpeakerChannel},
	    {"studioChannel", kStudioChannel},  {"controlRoomChannel", kControlRoomChannel},
	    {"hasSource", kAudioChannel},
	};
	// A word from this table is settled here with yes or no. "disk" on an input channel is false
	// at once and does not reach the panner device at the end.
	for (const KindWord& entry : kindWords)
		if (std::strcmp (name, entry.word) == 0)
			return kind == entry.kind;
	auto is = [name] (const char8* word) { return std::strcmp (name, word) == 0; };
	if (is ("kpxchannel") || is ("hasInputGain") || is ("showsRemote") || is ("useLogaVuMeter") || is ("hasListen"))
		return true;
	if (is ("hasInputQBIController"))
		return getSubController () != nullptr && kind == kInputChannel;
	if (is ("hasSourceInputChannel"))
		return getInputChannel () != nullptr;
	if (is ("showsAudioInputHardware"))
	{
		// With the edition value at 0 the question goes to the channel's source input channel, and
		// having none means no. Otherwise the channel answers for itself.
		if (KpxEditionFeatures::getValue ("TRACKMIXER_INPUTS") == 0)
		{
			KPXChannel* source = getInputChannel ();
			return source && source->queryFeature ("hasInputQBIController");
		}
		return queryFeature ("hasInputQBIController");
	}
	if (is ("hasInputFilter"))
		return stages[IKpxChannelStage::kInputFilter] != nullptr || config.hasInputFilter;
	if (is ("hasEQs"))
		return stages[IKpxChannelStage::kEqualizer] != nullptr || config.hasEQ;
	if (is ("hasChannelCompressor"))
		return stages[IKpxChannelStage::kCompressor] != nullptr || config.hasCompressor;
	if (is ("hasInserts"))
		return insertFolder != nullptr;
	if (is ("hasSends"))
		return sendFolder != nullptr;
	if (is ("hasStudioSends"))
		return foldbackFolder != nullptr;
	if (is ("hasDirectRouting"))
		return directRoutingFolder != nullptr;
	if (is ("hasTarget"))
		return kind != kInputChannel && kind != kOutputChannel;
	if (is ("listenButton"))
		return KpxEditionFeatures::getValue ("KPX_USE_CONTROLROOM") != 0;
	// A count behind the word: the run of digits at its end (0 without).
	struct CountWord
	{
		const char8* prefix;
		ASlotFolder* folder;
		int32 filter; ///< 0 all slots, 1 assigned before the fader, 2 after
	} const countWords[] = {
	    {"hasInsert", insertFolder, 0},         {"hasSend", sendFolder, 0}, {"hasFoldback", foldbackFolder, 0},
	    {"hasUsedPreFoldback", foldbackFolder, 1}, {"hasUsedPostFoldback", foldbackFolder, 2},
	};
	// "hasInserts" and "hasSends" also begin with these prefixes, but they have been answered
	// further up.
	for (const CountWord& entry : countWords)
	{
		const size_t length = std::strlen (entry.prefix);
		if (std::strncmp (name, entry.prefix, length) != 0)
			continue;
		const char8* digits = name + length;
		bool onlyDigits = true;
		// Text other than digits behind the prefix rules the entry out, so "hasSendX" goes on to
		// the other entries. The bare prefix passes, because an empty rest has no character that
		// fails.
		for (const char8* c = digits; *c; c++)
			onlyDigits = onlyDigits && std::isdigit (static_cast<unsigned char> (*c));
		if (!onlyDigits)
			continue;
		// This comes before the count so that the bare word is false without a folder. Otherwise
		// it would ask for 0 slots and be true.
		if (!entry.folder)
			return false;
		// With six insert slots "hasInsert6" compares 6 with 6 and is true, and "hasInsert8" is
		// false. The bare "hasInsert" wants 0, so an existing folder is enough.
		const int32 wanted = slotNameNumber (name);
		int32 have = entry.folder->count ();
		if (entry.filter == 1)
			have = countFilteredSlots (static_cast<FObject*> (entry.folder), AssignedPreFaderSlotFilter ());
		else if (entry.filter == 2)
			have = countFilteredSlots (static_cast<FObject*> (entry.folder), AssignedPostFaderSlotFilter ());
		return have >= wanted;
	}
	// Words that nothing above has settled go to the panner's device last.
	if (auto* device = FCast<PDeviceNode> (pannerDevice))
		if (device->queryFeature (name))
			return true;
	return false;
}

// The channel's own objects go out through their IController base. That cast decides which address
// the caller sees, so a comparison of pointers has to use the same cast.
FUnknown* KPXChannel::getComponentByName (const char8* name)
{
	if (!name)
		return nullptr;
	for (int32 stage = 0; stage < IKpxChannelStage::kKindCount; stage++)
		if (std::strcmp (name, kStageComponentNames[stage]) == 0 ||
		    (kStageComponentOlderNames[stage] && std::strcmp (name, kStageComponentOlderNames[stage]) == 0))
		{
			// A stage's name is final even when the stage is absent: the answer is null and the
			// base class is not asked.
			PDeviceNode* device = stages[stage] ? stages[stage]->getStageDevice () : nullptr;
			return device ? static_cast<IController*> (device) : nullptr;
		}
	struct FolderName
	{
		const char8* name;
		ASlotFolder* folder;
		bool anyCase;
		bool lookup; ///< "name/inner" looks inner up in the folder
	} const folders[] = {
	    {"inserts", insertFolder, false, true},  {"sends", sendFolder, true, true},
	    {"outputs", outputFolder, false, false}, {"foldbacks", foldbackFolder, false, true},
	    {"directRouting", directRoutingFolder, true, true},
	};
	for (const FolderName& entry : folders)
	{
		const char8* rest = nullptr;
		// "outputs/x" matches the name, but this folder allows no lookup, so the search moves on
		// and can end at the base class.
		if (!namesComponent (name, entry.name, entry.anyCase, rest) || (rest && !entry.lookup))
			continue;
		// A known name without its folder ends the search with null, as with the stages.
		if (!entry.folder)
			return nullptr;
		return rest ? entry.folder->getComponentByName (rest) : static_cast<IController*> (entry.folder);
	}
	if (std::strcmp (name, "panner") == 0)
	{
		auto* device = FCast<PDeviceNode> (pannerDevice);
		return device ? static_cast<IController*> (device) : nullptr;
	}
	if (std::strcmp (name, "mixerdevice") == 0)
	{
		KPXMixerDevice* owner = mixer ();
		return owner ? static_cast<IController*> (owner) : nullptr;
	}
	if (std::strcmp (name, "sourceInputChannel") == 0)
	{
		KPXChannel* source = getInputChannel ();
		return source ? static_cast<IController*> (source) : nullptr;
	}
	return PMixerChannel::getComponentByName (name);
}
