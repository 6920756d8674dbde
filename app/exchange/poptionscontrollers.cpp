/*
 * Backs the options dialogs of project import and export filters: dialog values, a track list with
 * tick boxes and the filter's own options view. On import, the ticks live in the matrix rows and
 * reach the filter only when the matrix definition is destroyed. On export, each tick is written
 * at once as an exclude attribute on the track itself, so there is nothing to hand over at the
 * end. Controllers read their stored settings when built and write them back when destroyed. Calls
 * on the filter's options interface go through guardedFilterCall, and a failed one leaves a
 * default in place.
 */
#include "app/exchange/poptionscontrollers.h"

#include "app/exchange/exchangetext.h"
#include "app/exchange/filtercall.h"
#include "app/exchange/pprojectaccessor.h"
#include "app/exchange/projectfilterapi.h"
#include "app/project/parrangement.h"
#include "components/applicationservices.h"
#include "components/fattributevalue.h"
#include "components/fdefaults.h"
#include "export/job/exportskinelement.h"
#include "core/textcodec.h"
#include "model/data/mevent.h"
#include "model/root/mroot.h"
#include "ui/controllers/uplugincontroller.h"
#include "ui/skins/uiwizard.h"
#include "values/ustringvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uskinelement.h"
#include "ui/graphics/uscheme.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/udrawport.h"
#include "ui/controls/upathselector.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/base/ugeometry.h"
#include "objects/cmstring.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

DEFINE_ABSTRACT_FCLASS (PImportTracksMatrixDef, &UMatrixDef::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PExportTracksMatrixDef, &UMatrixDef::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PImportOptionsController, &UDialogController::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PExportOptionsController, &UDialogController::metaClass, 0);

namespace {

// These names and the value keys used below identify the stored settings; a renamed one no longer
// finds what was saved under the old name.
constexpr const char8* kOptionsImportGroup = "PImportOptionsController";
constexpr const char8* kOptionsExportGroup = "PExportOptionsController";


// Callers still check for null and then work with zeros and store nothing.
FDefaults* optionsGroup (const char8* name)
{
	return FDefaultPool::instance ().findGroup (name, 0, true);
}

} // namespace


namespace {

/** The tick box of column 0: a frame one pixel inside the cell, and a
 * black check mark when ticked. */
void optionsDrawTick (UDrawPort& port, const URect& cell, bool ticked)
{
	URect box (cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1);
	// The box is a square at the cell's top left, whatever the column's width. A cell 40 wide and
	// 16 high leaves 38 by 14, so side is 14.
	const int32 side = std::min (box.getWidth (), box.getHeight ());
	box.right = box.left + side;
	box.bottom = box.top + side;
	port.setPen (UPen (UColor (0)));
	port.frameRect (box);
	// Below 6 pixels the inset points of the check mark would run into each other, so only the
	// frame is drawn.
	if (!ticked || side < 6)
		return;
	// With side 14 the stroke runs from (2, 7) down to (6, 11) and up to (12, 2), counted from the
	// box's top left corner.
	port.moveTo (UPoint (box.left + 2, box.top + side / 2));
	port.lineTo (UPoint (box.left + side / 2 - 1, box.bottom - 3));
	port.lineTo (UPoint (box.right - 2, box.top + 2));
}

/** A text cell, left-aligned 3 pixels in, in the scheme's font 11. */
void optionsDrawText (UDrawPort& port, const URect& cell, const String& text, UView* view)
{
	// Without a scheme the port keeps the font it already has.
	if (UScheme* scheme = view ? view->getScheme () : UScheme::getCurrent ())
		port.setFont (scheme->getFont (11));
	URect r (cell);
	r.left += 3;
	r.right -= 3;
	port.drawString (text.text16 (), r, kTextLeft, 0);
}

/** A column list of the tick column (as wide as its title plus 16) and
 * the others. */
UColumnList* optionsColumns (const char8* tickTitle, bool withType)
{
	// The order in which columns are added fixes the column numbers that drawCell receives: 0
	// tick, 1 type, 2 name with the type column, and 0 tick, 1 name without it. Change both places
	// together.
	auto* columns = new UColumnList (3);
	String title (getTranslatedLiteral (tickTitle));
	int32 width = 60;
	// A negative text width counts as 0, so the column is at least 16 wide; the 60 above holds
	// only when there is no scheme.
	if (UScheme* scheme = UScheme::getCurrent ())
		width = std::max<int32> (scheme->getFont (5).getStringWidth (title.text16 ()), 0) + 16;
	columns->addColumn (width, title.text16 (), 10);
	if (withType)
		columns->addColumn (50, String (getTranslatedLiteral ("Type")).text16 (), 10);
	columns->addColumn (5000, String (getTranslatedLiteral ("Track Name")).text16 (), 10);
	return columns;
}

/** The matrix view of a track matrix on the rectangle. */
/** The filter's options view object wrapped in a plug-in controller; the
 * reference it takes is a call into the filter, guarded. */
IPtr<UPluginController> optionsPluginController (FUnknown* view)
{
	// Stays null when the filter has no view or when the guarded call ends before the assignment;
	// users of the controller check for that.
	IPtr<UPluginController> controller;
	if (view)
		guardedFilterCall ([&] {
			controller = adoptPtr (new UPluginController (view));
			return kResultOk;
		});
	return controller;
}

/** Lets go of the plug-in controller: releasing the filter's object is a
 * call into the filter, guarded. */
void releaseOptionsPluginController (IPtr<UPluginController>& controller)
{
	guardedFilterCall ([&] {
		controller = nullptr;
		return kResultOk;
	});
	// Has no effect once the guarded call has emptied the pointer; it makes sure the caller's
	// pointer is null on return in every case.
	controller = nullptr;
}

/** The filter's own options template built with its plug-in controller, at
 * the place the dialog's template gives; null without controller or
 * template. */
UView* optionsPluginView (UPluginController* controller, const char8* templateName, const URect& rect)
{
	if (!controller)
		return nullptr;
	UBaseView* view = UIWizard::current ().createTemplateView (templateName, static_cast<IController*> (controller));
	// An empty rectangle means the dialog gives no place, so the view keeps the frame from its own
	// template.
	if (view && !rect.isEmpty ())
		view->setFrame (rect, false);
	return view;
}

// Uses up the caller's reference to columns, so pass a fresh list and don't touch it afterwards.
// The definition is treated the other way round: the caller's reference stays valid.
UMatrixView* optionsMatrixView (const URect& rect, UMatrixDef* definition, UColumnList* columns)
{
	definition->addRef (); // the view takes this one over; the controller keeps its own
	auto* view = new UMatrixView (rect, 0x200100017ull, definition, columns, 0, 0);
	columns->release ();
	view->setRowHeight (16);
	return view;
}

} // namespace

// ---- import tracks ----

PImportTracksMatrixDef::PImportTracksMatrixDef (Exchange::IProjectFilterOptions* options, bool preselectAll)
: options (options)
{
	rebuildRows (preselectAll);
}

// Reports every row, unticked ones included, so the filter learns of both choices. This runs when
// the last reference goes, and a matrix view holds one too; the filter's options object must still
// be alive then.
PImportTracksMatrixDef::~PImportTracksMatrixDef ()
{
	if (options)
		for (const PImportTracksRecord& row : rows)
			guardedFilterCall ([&] { return options->setTrackImported (row.kind, row.index, row.selected); });
}

// Asks the filter for its tracks afresh. Earlier ticks are dropped without being reported, and
// each new row starts with preselect.
void PImportTracksMatrixDef::rebuildRows (bool preselect)
{
	rows.clear ();
	if (!options)
		return;
	// This order is the order of the rows: audio, video, MIDI, marker. Kind 2 is not asked for and
	// has no name in kindName either.
	for (int32 kind : {0, 3, 1, 4})
	{
		int32 count = 0;
		// A kind the filter can't count is left out; the others are still listed.
		if (guardedFilterCall ([&] { return options->countTracks (kind, &count); }) != kResultOk)
			continue;
		// The count comes from the filter, so it is capped; zero or a negative count gives no
		// rows.
		for (int32 index = 0; index < count && index < 100000; index++)
		{
			// The name is cut inside its buffer whatever the filter wrote.
			char8 name[Exchange::kTextUnits + 1] = {};
			// The result is ignored on purpose of the listing: a track whose name can't be read
			// still gets a row, with an empty name if nothing was written, and stays selectable by
			// kind and index.
			guardedFilterCall ([&] { return options->getTrackName (kind, index, name); });
			name[Exchange::kTextUnits] = 0;
			PImportTracksRecord row;
			row.kind = kind;
			row.index = index;
			row.name.assign (name);
			row.selected = preselect;
			rows.push_back (row);
		}
	}
}

void PImportTracksMatrixDef::selectAllRows ()
{
	for (PImportTracksRecord& row : rows)
		row.selected = true;
}

// Only a click in the tick column of an existing row changes anything, yet each click is answered
// with true.
bool PImportTracksMatrixDef::cellClicked (int32 row, int32 column, bool)
{
	if (column == 0 && row >= 0 && row < int32 (rows.size ()))
	{
		rows[size_t (row)].selected = !rows[size_t (row)].selected;
		if (UMatrixView* view = getView ())
			view->invalidate ();
	}
	return true;
}

// Gives an empty string for kind 2 and for kinds outside 0 to 4.
String PImportTracksMatrixDef::kindName (int32 kind)
{
	static const char8* const kNames[] = {"Audio", "MIDI", nullptr, "Video", "Marker"};
	const char8* name = kind >= 0 && kind < 5 ? kNames[kind] : nullptr;
	return name ? String (getTranslatedLiteral (name)) : String ();
}

void PImportTracksMatrixDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	if (row < 0 || row >= int32 (rows.size ()))
		return;
	const PImportTracksRecord& record = rows[size_t (row)];
	if (column == 0)
		optionsDrawTick (port, cell, record.selected);
	else if (column == 1)
		optionsDrawText (port, cell, kindName (record.kind), getView ());
	else if (column == 2)
		optionsDrawText (port, cell, record.name, getView ());
}

bool PImportTracksMatrixDef::getRowText (int32 row, String& text)
{
	if (row < 0 || row >= int32 (rows.size ()))
		return false;
	text.assign (rows[size_t (row)].name);
	return true;
}

// ---- export tracks ----

bool PExportTracksMatrixDef::handlesKind (int32 filterFlags, int32 kind)
{
	// Besides refusing unknown kinds, this keeps the shift below within range.
	if (kind < 0 || kind > 4)
		return false;
	// The track kind flags lie in consecutive bits from kAudioTracks up, so kind 3 tests
	// kAudioTracks shifted left by 3. A filter that doesn't state its kinds is taken to handle
	// audio only.
	if (filterFlags & Exchange::ProjectFilterInfo::kTrackKindsGiven)
		return (filterFlags & (Exchange::ProjectFilterInfo::kAudioTracks << kind)) != 0;
	return kind == 0;
}

// Excluding sets bit 0 and keeps the other bits, so a stored 4 becomes 5 and a missing entry
// becomes 1. Including removes the whole attribute, other bits as well.
void PExportTracksMatrixDef::setExcluded (MEvent& track, bool excluded)
{
	if (excluded)
	{
		auto* entry = track.findAttribute (PProjectAccessor::kExcludeKey);
		track.setInt (PProjectAccessor::kExcludeKey, (entry ? entry->getInt () : 0) | 1);
	}
	else
		track.removeAttribute (PProjectAccessor::kExcludeKey);
}

// Lists the document's tracks of the kinds the filter handles, once; later additions don't appear.
// Each track is held by a counted reference, so rows stay valid while the definition lives.
PExportTracksMatrixDef::PExportTracksMatrixDef (PArrangement* document, int32 filterFlags)
{
	std::vector<MEvent*> all;
	PProjectAccessor::collectAllTracks (document ? document->getRoot () : nullptr, all);
	for (MEvent* track : all)
		if (handlesKind (filterFlags, PProjectAccessor::trackKindOf (track)))
			tracks.push_back (sharePtr (track));
}

bool PExportTracksMatrixDef::cellClicked (int32 row, int32 column, bool)
{
	if (column == 0 && row >= 0 && row < int32 (tracks.size ()))
	{
		// The state is read from the track itself, not from a copy here, so marks set by
		// applyTrackSelection and by clicks can't drift apart.
		setExcluded (*tracks[size_t (row)], !PProjectAccessor::isExcluded (tracks[size_t (row)].get ()));
		if (UMatrixView* view = getView ())
			view->invalidate ();
	}
	return true;
}

void PExportTracksMatrixDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	if (row < 0 || row >= int32 (tracks.size ()))
		return;
	MEvent* track = tracks[size_t (row)].get ();
	// The tick means "will be exported", the opposite of the stored mark.
	if (column == 0)
		optionsDrawTick (port, cell, !PProjectAccessor::isExcluded (track));
	else if (column == 1)
		optionsDrawText (port, cell, String (track->getNodeName () ? track->getNodeName () : u""), getView ());
}

bool PExportTracksMatrixDef::getRowText (int32 row, String& text)
{
	if (row < 0 || row >= int32 (tracks.size ()))
		return false;
	text.assign (tracks[size_t (row)]->getNodeName () ? tracks[size_t (row)]->getNodeName () : u"");
	return true;
}

// ---- import options ----

PImportOptionsController::PImportOptionsController (Exchange::IProjectFilterOptions* options, bool showProjectSelector,
                                                    bool showTrackMatrix, bool preselectAll, FUnknown* pluginView)
: UDialogController ("ImportOptionsDialog", nullptr),
  options (options),
  showProjectSelector (showProjectSelector),
  showTrackMatrix (showTrackMatrix),
  preselectAll (preselectAll),
  pluginController (optionsPluginController (pluginView))
{
	FDefaults* group = optionsGroup (kOptionsImportGroup);
	addBoolValue (this, kImportAllMedia, "importAllMedia");
	setIntValue (kImportAllMedia, group ? int32 (group->getIntValue ("importAllMedia")) : 0);
	addBoolValue (this, kSelectAll, "selectAll");
	auto* projects = static_cast<UStringListValue*> (addStringListValue (this, kProjects, "projects"));
	// Choosing among projects is an optional second interface. Without it the project list stays
	// empty; with it, the reference gained here is released at the end of the block.
	Exchange::IProjectFilterOptions2* second = nullptr;
	if (options &&
	    guardedFilterCall ([&] { return options->queryInterface (Exchange::IProjectFilterOptions2::iid.toTUID (),
	                                                          reinterpret_cast<void**> (&second)); }) == kResultOk &&
	    second)
	{
		int32 count = 0;
		if (guardedFilterCall ([&] { return second->countProjects (&count); }) == kResultOk)
		{
			char8 name[2049] = {};
			// Each index adds exactly one entry, with a substitute name if the filter gives none.
			// That keeps list positions equal to the filter's project numbers, which updateFrom
			// relies on.
			for (int32 i = 0; i < count && i < 10000; i++)
			{
				String entry;
				if (guardedFilterCall ([&] { return second->getProjectName (i, name); }) == kResultOk)
				{
					// The buffer has one byte more than the text may fill, so the name ends inside
					// it even if the filter wrote no terminator.
					name[2048] = 0;
					entry.assign (name);
					entry.toWideString ();
				}
				else
				{
					// The number goes where the translated text has "%d"
					// (the translation is no format string of ours).
					std::u16string text (getTranslatedLiteral ("Project %d"));
					const std::u16string number = [i] {
						char8 digits[16];
						std::snprintf (digits, sizeof (digits), "%d", i);
						return std::u16string (digits, digits + std::strlen (digits));
					}();
					// For i = 2, "Project %d" becomes "Project 2"; a translation without "%d" is
					// used unchanged.
					const size_t at = text.find (u"%d");
					if (at != std::u16string::npos)
						text.replace (at, 2, number);
					entry.assign (text.c_str ());
				}
				projects->appendString (entry.text16 ());
			}
		}
		setIntValue (kProjects, 0);
		// Must come before the matrix is built below, since the matrix asks for the tracks in its
		// constructor.
		guardedFilterCall ([&] { return second->selectProject (0); });
		guardedFilterCall ([&] { return tresult (second->release ()); });
	}
	if (showTrackMatrix)
		trackMatrix = adoptPtr (new PImportTracksMatrixDef (options, preselectAll));
}

PImportOptionsController::~PImportOptionsController ()
{
	if (FDefaults* group = optionsGroup (kOptionsImportGroup))
		group->setInt ("importAllMedia", getIntValue (kImportAllMedia));
	// Done here rather than left to the member's own destruction, which would release the filter's
	// object outside the guard.
	releaseOptionsPluginController (pluginController);
}

// Messages from anything but this dialog's own values go to the base class; those from its own
// values end here.
void PImportOptionsController::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (!value || indexOfValue (value) < 0)
		return UDialogController::updateFrom (sender, message);
	// Acts as a command: the value isn't read, so any change of it ticks all rows.
	if (value->getTag () == kSelectAll && trackMatrix)
		trackMatrix->selectAllRows ();
	else if (value->getTag () == kProjects && options)
	{
		Exchange::IProjectFilterOptions2* second = nullptr;
		if (guardedFilterCall ([&] { return options->queryInterface (Exchange::IProjectFilterOptions2::iid.toTUID (),
		                                                          reinterpret_cast<void**> (&second)); }) == kResultOk &&
		    second)
		{
			// The list position is the filter's project number.
			const int32 index = value->getValue ();
			guardedFilterCall ([&] { return second->selectProject (index); });
			guardedFilterCall ([&] { return tresult (second->release ()); });
		}
		// Only after the filter has switched projects, so that the rows show the new project's
		// tracks. Ticks made for the previous project are lost and preselectAll applies again.
		if (trackMatrix)
			trackMatrix->rebuildRows (preselectAll);
	}
}

bool PImportOptionsController::testCondition (const char8* name)
{
	const std::string condition (name ? name : "");
	if (condition == "projectSelector")
		return showProjectSelector;
	if (condition == "trackMatrix" || condition == "hostImportOptions")
		return showTrackMatrix;
	// True as soon as the filter reports at least one audio (0) or video (3) track. The filter is
	// asked on each call, so the answer can change with the selected project.
	if (condition == "mayContainMedia" && options)
		for (int32 kind : {0, 3})
		{
			int32 count = 0;
			if (guardedFilterCall ([&] { return options->countTracks (kind, &count); }) == kResultOk && count > 0)
				return true;
		}
	return false;
}

CmObject* PImportOptionsController::createView (CmObject* element, CmObject* description)
{
	std::string name;
	URect rect;
	if (!exportSkinElement (element, name, rect))
		return nullptr;
	// Null when the filter brought no view; the dialog then has nothing in that place.
	if (name == "PluginOptionsSubView")
		return optionsPluginView (pluginController.get (), "Plugin Import Options", rect);
	if (name != "TrackMatrix" || !trackMatrix)
		return nullptr;
	return static_cast<UView*> (optionsMatrixView (rect, trackMatrix.get (), optionsColumns ("Import", true)));
}

// Puts the filter's own title on the view named "selectTitle". Each path returns the view it was
// given, so other views and failures leave the dialog as the template made it.
CmObject* PImportOptionsController::viewCreated (CmObject* view, CmObject* element)
{
	std::string name;
	URect rect;
	auto* shown = FCast<UView> (static_cast<FObject*> (view));
	if (!shown || !exportSkinElement (element, name, rect) || name != "selectTitle" || !options)
		return view;
	Exchange::IProjectFilterOptions2* second = nullptr;
	if (guardedFilterCall ([&] { return options->queryInterface (Exchange::IProjectFilterOptions2::iid.toTUID (),
	                                                          reinterpret_cast<void**> (&second)); }) != kResultOk ||
	    !second)
		return view;
	// The filter writes into 2048 bytes; the last one stays a terminator
	// whatever it writes.
	char8 title[2049] = {};
	if (guardedFilterCall ([&] { return second->getTitle (title); }) == kResultOk)
	{
		title[2048] = 0;
		String text;
		text.assign (title);
		text.toWideString (kCodePageUTF8);
		shown->setName (text.text16 ());
	}
	guardedFilterCall ([&] { return tresult (second->release ()); });
	return view;
}

// ---- export options ----

PExportOptionsController::PExportOptionsController (PArrangement* document, int32 filterFlags, FUnknown* pluginView)
: UDialogController ("ExportOptionsDialog", nullptr),
  document (document),
  filterFlags (filterFlags),
  pluginController (optionsPluginController (pluginView))
{
	// Each time the dialog opens, the exclude marks of the handled tracks are set anew from the
	// current track selection; marks from an earlier export don't survive.
	applyTrackSelection (false);
	FDefaults* group = optionsGroup (kOptionsExportGroup);
	auto stored = [group] (const char8* key) { return group ? int32 (group->getIntValue (key)) : 0; };
	addBoolValue (this, kExportRange, "exportRange");
	setIntValue (kExportRange, stored ("exportRange"));
	addBoolValue (this, kSelectAll, "selectAll");
	addStringValue (this, kDestination, "destinationEdit");
	// Without a stored path the destination is left as it was created.
	if (const char16* text = group ? group->getStringValue ("destinationEdit") : nullptr)
		setString (kDestination, text);
	addBoolValue (this, kCopyMedia, "copyMedia");
	setIntValue (kCopyMedia, stored ("copyMedia"));
	addBoolValue (this, kConsolidate, "consolidateEvents");
	setIntValue (kConsolidate, stored ("consolidateEvents"));
	addIntValue (0, 10000, this, kHandleLength, "handleLength");
	setIntValue (kHandleLength, stored ("handleLength"));
	trackMatrix = adoptPtr (new PExportTracksMatrixDef (document, filterFlags));
}

PExportOptionsController::~PExportOptionsController ()
{
	// Comes before the check for the settings group, so the filter's object is released under the
	// guard even when nothing can be stored.
	releaseOptionsPluginController (pluginController);
	FDefaults* group = optionsGroup (kOptionsExportGroup);
	if (!group)
		return;
	group->setInt ("exportRange", getIntValue (kExportRange));
	// A filter that takes neither audio nor video tracks leaves the stored media settings alone,
	// so they are kept for the next filter that does.
	if (testCondition ("exportsMedia"))
	{
		String destination;
		getText (kDestination, destination);
		group->setString ("destinationEdit", destination.text16 () ? destination.text16 () : u"");
		group->setInt ("copyMedia", getIntValue (kCopyMedia));
		group->setInt ("consolidateEvents", getIntValue (kConsolidate));
		group->setInt ("handleLength", getIntValue (kHandleLength));
	}
}

// Marks each handled track as excluded unless all is set or the track is selected. Tracks of other
// kinds keep their marks untouched.
void PExportOptionsController::applyTrackSelection (bool all)
{
	std::vector<MEvent*> tracks;
	PProjectAccessor::collectAllTracks (document ? document->getRoot () : nullptr, tracks);
	for (MEvent* track : tracks)
		if (PExportTracksMatrixDef::handlesKind (filterFlags, PProjectAccessor::trackKindOf (track)))
			PExportTracksMatrixDef::setExcluded (*track, !(all || track->isSelected ()));
}

void PExportOptionsController::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (!value || indexOfValue (value) < 0)
		return UDialogController::updateFrom (sender, message);
	switch (value->getTag ())
	{
		case kSelectAll: applyTrackSelection (true); break;
		// Copying and consolidating exclude each other; both may be off.
		case kCopyMedia:
			// Reacts only to switching on. Clearing the other box may send a message of its own,
			// but with value 0 it does nothing, so the two can't trigger each other endlessly.
			if (value->getValue ())
				setIntValue (kConsolidate, 0);
			break;
		case kConsolidate:
			if (value->getValue ())
				setIntValue (kCopyMedia, 0);
			break;
		default: break;
	}
}

bool PExportOptionsController::testCondition (const char8* name)
{
	// Media means audio (0) or video (3) tracks. The destructor uses the same condition to decide
	// what it stores.
	if (std::string (name ? name : "") == "exportsMedia")
		return PExportTracksMatrixDef::handlesKind (filterFlags, 0) || PExportTracksMatrixDef::handlesKind (filterFlags, 3);
	return false;
}

CmObject* PExportOptionsController::createView (CmObject* element, CmObject* description)
{
	std::string name;
	URect rect;
	if (!exportSkinElement (element, name, rect))
		return nullptr;
	// No type column here, so the track name is column 1, as this matrix's drawCell expects.
	if (name == "TrackMatrix" && trackMatrix)
		return static_cast<UView*> (optionsMatrixView (rect, trackMatrix.get (), optionsColumns ("Export", false)));
	// The selector edits the value found by name, so "destinationEdit" must match the name given
	// in the constructor.
	if (name == "PathSelectorSubView")
		return static_cast<UView*> (new UPathSelectorView (rect, 33, nullptr, getTranslatedLiteral ("Media Destination Path"),
		                                                   getTranslatedLiteral ("Browse..."), findValue ("destinationEdit")));
	if (name == "PluginOptionsSubView")
		return optionsPluginView (pluginController.get (), "Plugin Export Options", rect);
	return nullptr;
}
