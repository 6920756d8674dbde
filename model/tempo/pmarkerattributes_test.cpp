/*
 * Exercises the marker attribute catalogue of a project: built-in and user attributes, the column
 * setups built from them, the values markers carry and the stored forms of all three. The fixture
 * builds a root with one marker track and borrows the catalogue from the root; user attributes are
 * then added either directly on the catalogue or through commands submitted to the root's action
 * history. Defaults for new projects live in a settings group shared by the whole process, so the
 * group is dropped before and after each test. Two numberings run through the checks: an
 * attribute's index, where user attributes follow the 27 built-ins, and its column number, which
 * is the index plus 7. ID strings such as "User:1" stay with one attribute, while indexes and
 * column numbers shift when an attribute before them goes.
 */
#include "model/tempo/pmarkerattributes.h"

#include "components/fdefaults.h"
#include "core/fvariant.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/mmovecommands.h"
#include "model/commands/mstructuralcommands.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/muserattributecommands.h"
#include "model/tempo/pmarkerviewoptions.h"
#include "model/tracks/mtracklist.h"
#include "objects/cmlinkedlist.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/translation/utranslator.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The settings group starts and ends empty, so no test sees another's defaults.
struct CatalogueDefaults
{
	CatalogueDefaults () { drop (); }
	~CatalogueDefaults () { drop (); }
	static void drop () { FDefaultPool::instance ().removeGroup (PMarkerAttributeSettings::kSettingsGroup, 0); }
	// Callers use the result without a null check, also right after drop (), so the last argument
	// must stay true.
	static FDefaults* group () { return FDefaultPool::instance ().findGroup (PMarkerAttributeSettings::kSettingsGroup, 0, true); }
	// Stores the list of (name, type) as the default user attributes.
	static void storeUserList (std::initializer_list<std::pair<const char16*, int32>> entries)
	{
		auto* list = new CmLinkedList;
		// Set before the first append: each definition's IPtr lets go at the end of its pass, so
		// the list has to hold references of its own.
		list->ownership = CmContainer::kShares;
		for (const auto& [name, type] : entries)
		{
			// The number 99 makes the ID string "User:99". A catalogue built from this list
			// numbers its attributes from 1, so a test that finds "User:1" knows that the stored
			// number was not carried over.
			auto def = IPtr<PMarkerAttributeDef>::adopt (new PMarkerAttributeDef (name, type, 99));
			list->append (def.get ());
		}
		group ()->setObject (PMarkerAttributeSettings::kUserListKey, list);
	}
};

// A project with one marker track in its track list.
struct CatalogueProject
{
	// Declared first and therefore destroyed last: a catalogue stores its column setup as the
	// defaults when it closes, and the group must be dropped after that.
	CatalogueDefaults clean;
	// The cast gives the null pointer the type of a root document, which settles the constructor
	// that is called; the project has no document.
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	IPtr<MMarkerTrackEvent> track = IPtr<MMarkerTrackEvent>::adopt (new MMarkerTrackEvent (u"Markers"));
	// Borrowed. The root holds the catalogue, so this pointer must not be used once the root is
	// released.
	PMarkerAttributeSettings* settings = nullptr;

	CatalogueProject ()
	{
		root->getTrackList ()->insertChild (track.get ());
		// The catalogue belongs to the root; asking again with the same root yields the same
		// object.
		settings = getMarkerAttributeSettings (root.get ());
	}
	~CatalogueProject ()
	{
		// Inserting hands a reference to the list and removing hands it back, as the marker
		// removal test further down relies on. Taking the track out here leaves its one reference
		// to the IPtr, which then releases it once.
		root->getTrackList ()->removeChild (track.get ());
		// Updates still waiting are carried out while root and track both exist, before the
		// members are released.
		root->applyPendingUpdates ();
	}
	// Puts a marker without text into the track at the given time. The track's list takes over the
	// new marker's reference, so callers use the returned pointer without releasing it, and only
	// while something still holds the marker.
	MMarkerEvent* marker (double at)
	{
		auto* made = new MMarkerEvent (at, u"", 0);
		track->getChildNode ()->insertChild (made);
		return made;
	}
	GActionProcessor* history () { return root->getActionProcessor (); }
};

// Lists the titles of the visible columns in display order, so one comparison checks both which
// columns are shown and how they are arranged. Hidden columns do not appear.
std::vector<std::string> catalogueTitles (UColumnList* list)
{
	std::vector<std::string> out;
	for (int32 i = 0; i < list->countVisible (); i++)
	{
		String title (list->getVisibleColumn (i)->getTitle ());
		title.toMultiByte ();
		// A title without text becomes "", since a std::string must not be built from a null
		// pointer.
		out.emplace_back (title.text8 () ? title.text8 () : "");
	}
	return out;
}

// Turns 16-bit text into a std::string for comparing and printing. Null gives "", so a missing
// name shows up as a failed comparison and not as a crash.
std::string narrowText (const char16* text)
{
	String s (text ? text : u"");
	s.toMultiByte ();
	return s.text8 () ? s.text8 () : "";
}

std::string userValueText (MMarkerEvent* marker, const char8* id, PMarkerAttributeSettings* settings)
{
	FVariant value;
	if (!getMarkerUserValue (marker, id, value, settings))
		return "<none>";
	std::string out;
	if (value.kind () == FVariant::kString16)
		out = narrowText (value.string16);
	else if (value.kind () == FVariant::kInteger)
		out = "int " + std::to_string (value.intValue);
	else if (value.kind () == FVariant::kFloat)
		out = "float " + std::to_string (value.floatValue);
	// Only after the text has been copied into the result, which must not refer to the variant's
	// string.
	value.clear ();
	return out;
}

// Writes each byte as two upper-case digits, high half first and without separators: 0x4D becomes
// "4D". The bytes are read as unsigned, so the shifted value stays within 0 to 15 as an index into
// the digits.
std::string hexOfStream (const FMemoryStream& stream)
{
	static const char digits[] = "0123456789ABCDEF";
	std::string out;
	auto* bytes = static_cast<const uint8*> (stream.getData ());
	for (int64 i = 0; i < stream.getSize (); i++)
	{
		out += digits[bytes[i] >> 4];
		out += digits[bytes[i] & 15];
	}
	return out;
}

} // namespace

TEST (MarkerAttributeCatalogue, AFreshCatalogueHoldsTheBuiltInsByCategory)
{
	CatalogueProject project;
	PMarkerAttributeSettings& s = *project.settings;
	EXPECT_EQ (getMarkerAttributeSettings (project.root.get ()), &s) << "one catalogue per project";
	EXPECT_EQ (getMarkerAttributeSettings (nullptr), nullptr);
	// Indexes 0 to 26 are the built-ins; 27 is the first index past them, which is why the lookups
	// below expect null or -1 there until a user attribute is added.
	EXPECT_EQ (s.getCount (), 27);
	EXPECT_EQ (s.getCategoryCount (), 6);
	EXPECT_STREQ (s.getIDString (0), "User:STR_MAComment");
	EXPECT_STREQ (s.getIDString (18), "User:STR_MASurfacetype");
	EXPECT_STREQ (s.getIDString (24), "User:BOL_MAadditionToPFX");
	EXPECT_EQ (s.getIDString (27), nullptr);
	EXPECT_EQ (s.getType (5), kMarkerAttributeYesNo);
	EXPECT_EQ (s.getType (-1), -1);
	// Index: category, per the ranges 0-5, 6-12, 13-15, 16-21, 22-25, 26.
	const std::vector<std::pair<int32, int32>> categories = {{0, 0},  {5, 0},  {6, 1},  {12, 1}, {13, 2},
	                                                         {15, 2}, {16, 3}, {21, 3}, {22, 4}, {25, 4},
	                                                         {26, 5}, {27, -1}, {-1, -1}};
	for (const auto& [index, category] : categories)
		EXPECT_EQ (s.getCategory (index), category) << index;
	EXPECT_STREQ (s.getCategoryKey (2), "Dialog Spotting");
	EXPECT_EQ (s.getCategoryKey (7), nullptr);
	// It follows that a name of the number type can clash only with another user attribute. Other
	// tests use this to add "Reel" as a number although a built-in has that name.
	for (int32 i = 0; i < 27; i++)
		EXPECT_NE (s.getType (i), kMarkerAttributeNumber) << "no built-in is a number";

	// The first user attribute takes index 27 and brings a seventh category, number 6, which is
	// not counted while there are no user attributes. With true as the last argument, counting and
	// indexing cover the user attributes alone, so index 0 there is index 27 here.
	ASSERT_NE (s.addUserAttribute (u"Mic", kMarkerAttributeText), nullptr);
	EXPECT_EQ (s.getCount (), 28);
	EXPECT_EQ (s.getCategoryCount (), 7);
	EXPECT_EQ (s.getCategory (27), 6);
	EXPECT_STREQ (s.getIDString (27), "User:1");
	EXPECT_EQ (s.countAttributes (true), 1);
	EXPECT_STREQ (s.getIDStringAt (0, true), "User:1");
}

TEST (MarkerAttributeCatalogue, BuiltInNamesAreTranslatedAtEveryCallAndFoundUntranslated)
{
	CatalogueProject project;
	UTranslator translator;
	// The translator is a local object installed for the whole process, so the former one has to
	// be put back before this scope ends. The checks in between are EXPECTs for that reason: a
	// failing ASSERT would return early and leave a dangling instance.
	UTranslator* saved = UTranslator::setInstance (&translator);
	translator.setLanguage ("de", nullptr);
	translator.addTranslation (u"Comment", "de", u"Kommentar");
	// Reading by index translates; reading by ID string and searching use the untranslated name.
	// Commands can therefore find an attribute by name whatever language is set.
	EXPECT_EQ (narrowText (project.settings->getName (0)), "Kommentar");
	EXPECT_EQ (narrowText (project.settings->getNameOf ("User:STR_MAComment")), "Comment");
	EXPECT_STREQ (project.settings->findIDString (u"Comment", kMarkerAttributeText, false), "User:STR_MAComment");
	EXPECT_EQ (project.settings->findIDString (u"Kommentar", kMarkerAttributeText, false), nullptr);
	UTranslator::setInstance (saved);
}

TEST (MarkerAttributeCatalogue, TheAccessorAnswersOnlyAProjectRootForMarker)
{
	CatalogueProject project;
	auto accessor = IPtr<PUserAttributeSettingsAccessor>::adopt (new PUserAttributeSettingsAccessor);
	// The conversion goes through one named interface, which fixes the base by which the root is
	// handed over as an FUnknown.
	FUnknown* face = static_cast<IProject2*> (project.root.get ());
	IUserAttributeSettings* settings = accessor->getUserAttributeSettings (face, "marker");
	// Compared as the same interface type, since a base pointer may differ in address from the
	// object's own. It is an ASSERT because the next line uses the pointer.
	ASSERT_EQ (settings, static_cast<IUserAttributeSettings*> (project.settings));
	EXPECT_EQ (settings->getCount (), 27);
	// The kind is matched with its case: "Marker" is not "marker". A track is refused too, as it
	// is no project.
	EXPECT_EQ (accessor->getUserAttributeSettings (face, "Marker"), nullptr);
	EXPECT_EQ (accessor->getUserAttributeSettings (static_cast<FObject*> (project.track.get ()), "marker"), nullptr);
	EXPECT_EQ (accessor->getUserAttributeSettings (nullptr, "marker"), nullptr);
}

TEST (MarkerColumnSetup, DefaultColumnsAndAttributeColumns)
{
	CatalogueProject project;
	PMarkerAttributeSettings& s = *project.settings;
	UColumnList* list = s.getListColumns ();
	UColumnList* details = s.getDetailsColumns ();
	UColumnList* inspector = s.getInspectorColumns ();
	ASSERT_TRUE (list && details && inspector);
	// Six of the seven fixed columns are visible in the list; one fixed column and the columns of
	// the built-in attributes exist but start hidden.
	EXPECT_EQ (catalogueTitles (list), (std::vector<std::string>{">", "ID", "Position", "End", "Length", "Description"}));
	EXPECT_EQ (catalogueTitles (details), (std::vector<std::string>{"ID", "Description"}));
	EXPECT_EQ (catalogueTitles (inspector), (std::vector<std::string>{">", "ID", "Position", "Description"}));
	EXPECT_EQ (list->getSortColumn (), 2);
	EXPECT_EQ (inspector->getSortColumn (), 2);
	// The mask limits the comparison to the low five bits. 31 has all of them set, 23 is the same
	// without the bit of value 8.
	EXPECT_EQ (list->getFlags () & 0x1F, 31);
	EXPECT_EQ (details->getFlags () & 0x1F, 23);
	// Hidden columns count as well: numbers 0 to 6 are fixed, and attribute index i has column 7 +
	// i, so the built-ins fill 7 to 33.
	EXPECT_EQ (list->count (), 7 + 27);
	EXPECT_EQ (inspector->count (), 7);
	// Widths / minimum widths of a few defaults.
	EXPECT_EQ (list->findColumn (0)->getMinWidth (), 20);
	EXPECT_FALSE (list->findColumn (0)->isSortable ());
	EXPECT_EQ (details->findColumn (6)->getWidth (), 450);
	EXPECT_EQ (inspector->findColumn (2)->getWidth (), 108);
	EXPECT_EQ (list->findColumn (7 + 5)->getWidth (), 20) << "a yes/no attribute";
	EXPECT_EQ (list->findColumn (7)->getWidth (), 90);
	EXPECT_FALSE (s.isListAttributeColumnVisible (0));
	EXPECT_EQ (s.getShowIdValue ()->getValue (), 1);

	// Unlike the built-ins, a new user attribute is visible at once in both the list and the
	// details. Its index 27 gives column 34, and the type decides the width: 50 for a number,
	// against 20 for yes/no and 90 for the text attribute checked above.
	ASSERT_STREQ (s.addUserAttribute (u"Level", kMarkerAttributeNumber), "User:1");
	EXPECT_TRUE (s.isListAttributeColumnVisible (27));
	EXPECT_TRUE (s.isDetailsAttributeColumnVisible (27));
	EXPECT_EQ (list->findColumn (34)->getWidth (), 50);
	EXPECT_EQ (inspector->count (), 7) << "the inspector has no attribute columns";
	// An index without an attribute answers false, so callers need no range check of their own.
	EXPECT_FALSE (s.isListAttributeColumnVisible (28)) << "outside the range";
	s.setListAttributeColumnVisible (27, false);
	EXPECT_FALSE (s.isListAttributeColumnVisible (27));
}

TEST (MarkerUserAttributes, AddRenameRetypeRemoveKeepColumnsAndIdentities)
{
	CatalogueProject project;
	PMarkerAttributeSettings& s = *project.settings;
	EXPECT_EQ (s.addUserAttribute (u"Reel", kMarkerAttributeText), nullptr) << "a built-in's name and type";
	// Names have to be unique only together with the type: the built-in "Reel" is a text
	// attribute, so the same name is free for a number.
	ASSERT_STREQ (s.addUserAttribute (u"Reel", kMarkerAttributeNumber), "User:1");
	ASSERT_STREQ (s.addUserAttribute (u"B", kMarkerAttributeText), "User:2");
	ASSERT_STREQ (s.addUserAttribute (u"C", kMarkerAttributeText), "User:3");
	EXPECT_FALSE (s.renameUserAttribute ("User:2", u"B")) << "its own name";
	EXPECT_FALSE (s.renameUserAttribute ("User:2", u"C")) << "another text attribute's name";
	EXPECT_FALSE (s.renameUserAttribute ("User:STR_MAReel", u"Spool")) << "a built-in";
	EXPECT_TRUE (s.renameUserAttribute ("User:2", u"Bee"));
	// "User:2" stands at index 28, hence column 35. The rename has to reach the column's title as
	// well, or the header would go on showing "B".
	String title (s.getListColumns ()->findColumn (35)->getTitle ());
	EXPECT_EQ (title, String (u"Bee"));
	EXPECT_FALSE (s.setUserAttributeType ("User:2", kMarkerAttributeText)) << "the same type";
	// A type change is refused when it would change nothing, and also for the value 3.
	EXPECT_FALSE (s.setUserAttributeType ("User:2", 3));
	EXPECT_TRUE (s.setUserAttributeType ("User:2", kMarkerAttributeYesNo));

	// Removing index 27 renumbers the others' columns 35, 36 to 34, 35.
	ASSERT_TRUE (s.removeUserAttribute ("User:1", nullptr));
	// "Bee" moves from index 28 to 27 and "C" from 29 to 28, with both column lists following. The
	// ID strings stay "User:2" and "User:3", so the values in the markers still belong to them.
	EXPECT_EQ (s.countAttributes (true), 2);
	EXPECT_EQ (String (s.getListColumns ()->findColumn (34)->getTitle ()), String (u"Bee"));
	EXPECT_EQ (String (s.getDetailsColumns ()->findColumn (35)->getTitle ()), String (u"C"));
	EXPECT_EQ (s.getListColumns ()->findColumn (36), nullptr);
	EXPECT_FALSE (s.removeUserAttribute ("User:1", nullptr));
	EXPECT_FALSE (s.removeUserAttribute ("User:STR_MAComment", nullptr)) << "built-ins stay";
	// The next one gets the next number, never a removed one's.
	EXPECT_STREQ (s.addUserAttribute (u"Reel", kMarkerAttributeNumber), "User:4");

	// The name is changed in place. "Comment" is taken by a built-in, so the numbering starts at
	// 2.
	String name (u"Comment");
	s.makeUniqueName (name);
	EXPECT_EQ (name, String (u"Comment - 2"));
	s.addUserAttribute (u"Comment - 2", kMarkerAttributeText);
	// Set again because the first call replaced it. With "Comment - 2" now taken too, the next try
	// is "Comment - 3" and not "Comment - 2 - 2".
	name.assign (u"Comment");
	s.makeUniqueName (name);
	EXPECT_EQ (name, String (u"Comment - 3")) << "each try formed from the given name";
}

TEST (MarkerUserAttributes, ValuesLiveInTheMarkersSetAndReadByTheirType)
{
	CatalogueProject project;
	PMarkerAttributeSettings& s = *project.settings;
	// Copied into a String, so the test does not depend on how long the catalogue keeps the text
	// behind the pointer it returned.
	const String id (s.addUserAttribute (u"Take", kMarkerAttributeYesNo));
	MMarkerEvent* m = project.marker (1.);
	EXPECT_FALSE (hasMarkerUserValue (m, id.text8 ()));
	EXPECT_EQ (userValueText (m, id.text8 (), &s), "<none>");
	// The text is stored as given, although the attribute is yes/no. Conversion happens on
	// reading: "yes" reads as 1 and "0 no" as 0.
	setMarkerUserValue (m, id.text8 (), FVariant (u"yes"));
	EXPECT_TRUE (m->getUserAttributes ()->hasAttribute (id.text8 ())) << "in the user attribute set";
	EXPECT_EQ (userValueText (m, id.text8 (), &s), "int 1");
	setMarkerUserValue (m, id.text8 (), FVariant (u"0 no"));
	EXPECT_EQ (userValueText (m, id.text8 (), &s), "int 0");
	setMarkerUserValue (m, id.text8 (), FVariant (int64 (1)));
	// A changed type leaves the value; it reads by the new type.
	ASSERT_TRUE (s.setUserAttributeType (id.text8 (), kMarkerAttributeNumber));
	EXPECT_EQ (userValueText (m, id.text8 (), &s), "float 1.000000");
	setMarkerUserValue (m, id.text8 (), FVariant (u"x"));
	EXPECT_EQ (userValueText (m, id.text8 (), &s), "float 0.000000") << "text that does not parse";
	ASSERT_TRUE (s.setUserAttributeType (id.text8 (), kMarkerAttributeText));
	// The original text is still there after it was read as the number 0, so reading never writes
	// the converted value back.
	EXPECT_EQ (userValueText (m, id.text8 (), &s), "x");
	setMarkerUserValue (m, id.text8 (), FVariant ());
	EXPECT_FALSE (hasMarkerUserValue (m, id.text8 ())) << "an empty value removes it";
}

TEST (MarkerUserAttributes, EachCommandIsOneUndoStepFoundByNameAndType)
{
	CatalogueProject project;
	PMarkerAttributeSettings& s = *project.settings;
	GActionProcessor* history = project.history ();
	ASSERT_NE (history, nullptr);

	// Add, undo, redo: the redone attribute has a new ID string and visible columns.
	ASSERT_TRUE (adoptPtr (new MAddUserAttributeCommand (u"Mic", kMarkerAttributeText, &s))->submit (u"Add", project.root.get ()));
	// The search takes name, type and whether to look among user attributes; here 0 is the text
	// type and 1 the number type.
	EXPECT_STREQ (s.findIDString (u"Mic", 0, true), "User:1");
	ASSERT_TRUE (history->undo ());
	EXPECT_EQ (s.countAttributes (true), 0);
	ASSERT_TRUE (history->redo ());
	// The redo creates the attribute anew, and the number of the undone one is not used again. A
	// command that remembered "User:1" would miss it, which is why the commands search by name and
	// type.
	EXPECT_STREQ (s.findIDString (u"Mic", 0, true), "User:2");
	EXPECT_TRUE (s.isListAttributeColumnVisible (27));

	// Remove with values on three markers, undo: back under a new ID string.
	MMarkerEvent* markers[] = {project.marker (1.), project.marker (2.), project.marker (3.)};
	// The middle marker gets a different value, so an undo that mixed up markers and values would
	// be noticed.
	for (int32 i = 0; i < 3; i++)
		setMarkerUserValue (markers[i], "User:2", FVariant (i == 1 ? u"two" : u"one"));
	// Kept in a variable because the count of remembered values is read after the command was
	// submitted.
	auto remove = adoptPtr (new MRemoveUserAttributeCommand ("User:2", &s));
	ASSERT_TRUE (remove->submit (u"Remove", project.root.get ()));
	EXPECT_EQ (remove->countRemembered (), 3);
	for (MMarkerEvent* m : markers)
		EXPECT_FALSE (hasMarkerUserValue (m, "User:2"));
	// Renaming another attribute in between: each undo finds its own by name and type.
	s.addUserAttribute (u"Other", kMarkerAttributeNumber);
	// "Other" is added on the catalogue itself and leaves no undo step. It still uses up a number,
	// "User:3".
	const String other (s.findIDString (u"Other", 1, true));
	ASSERT_TRUE (adoptPtr (new MChangeUserAttributeNameCommand (other.text8 (), u"Renamed", &s))
	                 ->submit (u"Rename", project.root.get ()));
	// The steps come back in reverse: first the rename, giving "Other" its name again, then the
	// removal of "Mic".
	ASSERT_TRUE (history->undo ());
	EXPECT_NE (s.findIDString (u"Other", 1, true), nullptr);
	ASSERT_TRUE (history->undo ());
	const String back (s.findIDString (u"Mic", 0, true));
	// The numbers so far: 1 for the first add, 2 for its redo, 3 for "Other", and so 4 for the
	// attribute that the undone removal brings back. The values move to the new ID string along
	// with it.
	EXPECT_EQ (back, String ("User:4"));
	EXPECT_EQ (userValueText (markers[1], back.text8 (), &s), "two");
	EXPECT_EQ (userValueText (markers[2], back.text8 (), &s), "one");

	// Rename onto a taken name of the same type fails and changes nothing.
	s.addUserAttribute (u"Taken", kMarkerAttributeText);
	// Taken before the attempt, so that a refused command can be shown to leave no empty step in
	// the history.
	const int32 steps = history->countUndoSteps ();
	EXPECT_FALSE (adoptPtr (new MChangeUserAttributeNameCommand (back.text8 (), u"Taken", &s))
	                  ->submit (u"Rename", project.root.get ()));
	EXPECT_EQ (history->countUndoSteps (), steps);
	EXPECT_NE (s.findIDString (u"Mic", 0, true), nullptr);
	// A removal for an ID string that no longer exists.
	auto gone = adoptPtr (new MRemoveUserAttributeCommand ("User:99", &s));
	// Called directly, without the history, to see the command's own answer for an unknown ID
	// string.
	EXPECT_FALSE (gone->doIt ());

	// Type change and back.
	ASSERT_TRUE (adoptPtr (new MChangeUserAttributeTypeCommand (back.text8 (), kMarkerAttributeYesNo, &s))
	                 ->submit (u"Type", project.root.get ()));
	EXPECT_EQ (s.getTypeOf (back.text8 ()), kMarkerAttributeYesNo);
	ASSERT_TRUE (history->undo ());
	EXPECT_EQ (s.getTypeOf (back.text8 ()), kMarkerAttributeText);
}

TEST (MarkerUserAttributes, AnEditedValueIsSetOrRemovedAndUndone)
{
	CatalogueProject project;
	PMarkerAttributeSettings& s = *project.settings;
	GActionProcessor* history = project.history ();
	MMarkerEvent* m = project.marker (1.);
	// The cases below keep a pointer into this String's text, so it has to outlive them.
	const String level (s.addUserAttribute (u"Level", kMarkerAttributeNumber));
	struct Case
	{
		const char8* id;
		FVariant value;
		const char* expected;
	};
	// One attribute of each type: text, yes/no and number. The marker has no values yet, so each
	// undo must end with the value absent and not with an empty or zero one.
	const Case cases[] = {
	    {"User:STR_MAComment", FVariant (u"Door slam"), "Door slam"},
	    {"User:BOL_MARecDone", FVariant (int64 (1)), "int 1"},
	    {level.text8 (), FVariant (2.5), "float 2.500000"},
	};
	for (const Case& c : cases)
	{
		ASSERT_TRUE (adoptPtr (new MChangeAttributeCommand (m, c.id, c.value, &s))->submit (u"Edit", project.root.get ()));
		EXPECT_EQ (userValueText (m, c.id, &s), c.expected) << c.id;
		ASSERT_TRUE (history->undo ());
		EXPECT_EQ (userValueText (m, c.id, &s), "<none>") << "absent before";
		// The redo also leaves the value standing, and the removal after this loop needs "Door
		// slam" to be there.
		ASSERT_TRUE (history->redo ());
		EXPECT_EQ (userValueText (m, c.id, &s), c.expected);
	}
	// An empty value removes; undo brings the old one back.
	ASSERT_TRUE (adoptPtr (new MChangeAttributeCommand (m, "User:STR_MAComment", FVariant (), &s))
	                 ->submit (u"Edit", project.root.get ()));
	EXPECT_EQ (userValueText (m, "User:STR_MAComment", &s), "<none>");
	ASSERT_TRUE (history->undo ());
	EXPECT_EQ (userValueText (m, "User:STR_MAComment", &s), "Door slam");

	// An edit finds its attribute by name and type at every undo and redo: a
	// removal undone in between re-creates the attribute under a new ID
	// string, and the edit's undo still takes the value back (it acted on
	// the old ID string, left the value standing and reported success).
	MMarkerEvent* other = project.marker (2.);
	// A second marker is used because the first still carries a level from the cases above, and
	// this part needs one without a value before the edit.
	ASSERT_TRUE (adoptPtr (new MChangeAttributeCommand (other, level.text8 (), FVariant (2.5), &s))
	                 ->submit (u"Edit", project.root.get ()));
	ASSERT_TRUE (adoptPtr (new MRemoveUserAttributeCommand (level.text8 (), &s))->submit (u"Remove", project.root.get ()));
	ASSERT_TRUE (history->undo ()); // the removal: the attribute comes back anew
	const String again (s.findIDString (u"Level", kMarkerAttributeNumber, true));
	ASSERT_FALSE (again.isEmpty ());
	// Guards the point of this part: if the attribute came back under its old ID string, the
	// checks below would pass even for an edit that remembered only that string.
	ASSERT_NE (again, level);
	EXPECT_EQ (userValueText (other, again.text8 (), &s), "float 2.500000");
	ASSERT_TRUE (history->undo ()); // the edit
	EXPECT_EQ (userValueText (other, again.text8 (), &s), "<none>") << "absent before the edit";
	ASSERT_TRUE (history->redo ());
	EXPECT_EQ (userValueText (other, again.text8 (), &s), "float 2.500000");
	EXPECT_FALSE (hasMarkerUserValue (other, level.text8 ())) << "nothing under the old ID string";
}

TEST (MarkerUserAttributes, StoredDefaultsAreRestoredAsOneStepOrNone)
{
	CatalogueProject project;
	PMarkerAttributeSettings& s = *project.settings;
	s.addUserAttribute (u"A", kMarkerAttributeText);
	s.addUserAttribute (u"B", kMarkerAttributeNumber);
	// The defaults now equal the project's own list, which the first restore below depends on.
	s.storeUserAttributeDefaults ();
	// The stored list holds the project's own definitions.
	ASSERT_TRUE (s.renameUserAttribute ("User:1", u"A2"));
	auto* stored = FCast<CmLinkedList> (CatalogueDefaults::group ()->getObject (PMarkerAttributeSettings::kUserListKey));
	ASSERT_NE (stored, nullptr);
	// Both sizes and objects are shared, not copied: the rename made after storing shows up in the
	// stored list too.
	ASSERT_EQ (stored->size (), 2);
	EXPECT_EQ (FCast<PMarkerAttributeDef> (stored->at (0))->getName (), String (u"A2"));

	GActionProcessor* history = project.history ();
	const int32 steps = history->countUndoSteps ();
	// The stored list and the project's list are compared first. An empty step here would give the
	// user an undo that does nothing.
	s.restoreUserAttributeDefaults (true);
	EXPECT_EQ (history->countUndoSteps (), steps) << "already equal: nothing submitted";

	// A new project starts with the stored defaults, numbered 1, 2.
	{
		// Replaces the stored list. "Reel" as text is a built-in and is passed over without using
		// a number, so "Gain", third in the list, becomes "User:2".
		CatalogueDefaults::storeUserList ({{u"Mic", kMarkerAttributeText}, {u"Reel", kMarkerAttributeText}, {u"Gain", 1}});
		auto fresh = IPtr<PMarkerAttributeSettings>::adopt (new PMarkerAttributeSettings);
		EXPECT_EQ (fresh->countAttributes (true), 2) << "a built-in's name and type is not added";
		EXPECT_STREQ (fresh->findIDString (u"Mic", 0, true), "User:1");
		EXPECT_STREQ (fresh->findIDString (u"Gain", 1, true), "User:2");
	}
	// Restoring into the project: A2 and B go, Mic and Gain come, one step.
	s.restoreUserAttributeDefaults (true);
	// Two removals and two additions are one step, so the single undo below has to bring back "A2"
	// and "B" and take "Mic" away.
	EXPECT_EQ (history->countUndoSteps (), steps + 1);
	EXPECT_EQ (s.countAttributes (true), 2);
	EXPECT_NE (s.findIDString (u"Mic", 0, true), nullptr);
	EXPECT_EQ (s.findIDString (u"A2", 0, true), nullptr);
	ASSERT_TRUE (history->undo ());
	EXPECT_NE (s.findIDString (u"A2", 0, true), nullptr);
	EXPECT_NE (s.findIDString (u"B", 1, true), nullptr);
	EXPECT_EQ (s.findIDString (u"Mic", 0, true), nullptr);
}

TEST (MarkerColumnSetup, TheLastProjectsColumnsBecomeTheDefaultAdaptedToTheStoredList)
{
	CatalogueDefaults clean;
	{
		auto s = IPtr<PMarkerAttributeSettings>::adopt (new PMarkerAttributeSettings);
		s->addUserAttribute (u"A", kMarkerAttributeText);
		s->addUserAttribute (u"B", kMarkerAttributeNumber);
		// "A" has index 27 and column 34, "B" index 28 and column 35. The width is therefore set
		// on "B", the one attribute that the stored list below keeps.
		s->getListColumns ()->setColumnWidth (35, 77);
		// Stored before the catalogue closes, because closing adapts the columns to the list that
		// is in the settings at that time.
		CatalogueDefaults::storeUserList ({{u"B", kMarkerAttributeNumber}});
	} // closing stores the adapted setup
	auto* stored = FCast<PMarkerViewOptions> (CatalogueDefaults::group ()->getObject (PMarkerAttributeSettings::kColumnsKey));
	ASSERT_NE (stored, nullptr);
	UColumnList* list = stored->getListColumns ();
	// The 7 fixed columns, the 27 built-ins and "B". With "A" gone, "B" moves from column 35 to 34
	// and must bring its width of 77 along.
	EXPECT_EQ (list->count (), 35) << "no column for A";
	ASSERT_NE (list->findColumn (34), nullptr);
	EXPECT_EQ (String (list->findColumn (34)->getTitle ()), String (u"B"));
	EXPECT_EQ (list->findColumn (34)->getWidth (), 77) << "the user's width kept";
	// The next new project has B at 27 and takes that setup.
	auto next = IPtr<PMarkerAttributeSettings>::adopt (new PMarkerAttributeSettings);
	ASSERT_EQ (next->countAttributes (true), 1);
	EXPECT_EQ (next->getListColumns ()->findColumn (34)->getWidth (), 77);
	// A setup lacking the last user attribute's column falls back to the defaults.
	next->getViewOptions ()->getListColumns ()->removeColumnAt (next->getListColumns ()->getVisibleIndex (34));
	// Columns are removed by position, so the column number 34 was turned into a visible index
	// first. The check then finds that "B" has no column and rebuilds the setup, which also gives
	// up the width of 77.
	next->getViewOptions ()->validateColumns (*next);
	EXPECT_EQ (next->getListColumns ()->findColumn (34)->getWidth (), 50) << "a number column's default width";
}

// A default setup stored before the time columns were widened (no
// revision in its stored form): the old default widths give way, the widths
// the user set stay, and once brought up the setup keeps whatever the user
// sets (an old default width too).
TEST (MarkerColumnSetup, AnOlderStoredSetupGivesUpTheOldTimeWidthsAndKeepsTheUsers)
{
	constexpr int32 oldWidth = PMarkerViewOptions::kOldTimeWidth;
	constexpr int32 newWidth = PMarkerViewOptions::kTimeWidth;
	CatalogueDefaults clean;
	// The setup as an older program stored it in the settings (read while
	// its lists live: the set only refers to them).
	auto stored = IPtr<PMarkerViewOptions>::adopt (new PMarkerViewOptions);
	{
		// The set stands for the stored form. It is filled from a catalogue built here and read
		// back before this block ends.
		auto older = IPtr<FAttributes>::adopt (new FAttributes);
		auto built = IPtr<PMarkerAttributeSettings>::adopt (new PMarkerAttributeSettings);
		PMarkerViewOptions* options = built->getViewOptions ();
		// Both lists get the old default in their three time columns. The inspector is left out,
		// as its widths have to come through unchanged.
		for (UColumnList* columns : {options->getListColumns (), options->getDetailsColumns ()})
			for (int32 number : {2, 3, 4})
				columns->setColumnWidth (number, oldWidth);
		// The two changed time columns are at different places in the two lists, so the result
		// shows that each list and column is judged by its own width. Number 6 is not a time
		// column.
		options->getListColumns ()->setColumnWidth (3, 140);    // the user's
		options->getDetailsColumns ()->setColumnWidth (2, 95); // the user's
		options->getListColumns ()->setColumnWidth (6, 260);   // the user's
		ASSERT_TRUE (options->storeAttributes (*older));
		// Taken out after storing, since storing writes the current revision. A setup without this
		// entry reads as revision 0, which is what marks it as old.
		older->removeAttribute ("ColumnsRevision");
		ASSERT_TRUE (stored->loadAttributes (*older));
	}
	EXPECT_EQ (stored->getRevision (), 0);
	// Only after the block above: the catalogue in it has closed by now and stored its own setup
	// under the same key, which this call replaces. A copy goes into the settings because the test
	// keeps its own object.
	CatalogueDefaults::group ()->setObject (PMarkerAttributeSettings::kColumnsKey, new PMarkerViewOptions (*stored));

	// The constructor takes the stored setup and brings it up. A width equal to the old default is
	// replaced, any other width counts as the user's.
	auto project = IPtr<PMarkerAttributeSettings>::adopt (new PMarkerAttributeSettings);
	UColumnList* list = project->getListColumns ();
	UColumnList* details = project->getDetailsColumns ();
	ASSERT_TRUE (list && details);
	const struct
	{
		UColumnList* columns;
		int32 number, width;
		const char* what;
	} cases[] = {
	    {list, 2, newWidth, "the list's Position: the old default gives way"},
	    {list, 3, 140, "the list's End: the user's width"},
	    {list, 4, newWidth, "the list's Length: the old default gives way"},
	    {list, 6, 260, "the list's Description: the user's width"},
	    {details, 2, 95, "the details' Position: the user's width"},
	    {details, 3, newWidth, "the details' End: the old default gives way"},
	    {details, 4, newWidth, "the details' Length: the old default gives way"},
	    {project->getInspectorColumns (), 2, 108, "the inspector's Position: never changed"},
	};
	for (const auto& c : cases)
		EXPECT_EQ (c.columns->findColumn (c.number)->getWidth (), c.width) << c.what;
	// Without this mark, the next load would again take a width of the old default for an outdated
	// one and replace it.
	EXPECT_EQ (project->getViewOptions ()->getRevision (), PMarkerViewOptions::kColumnsRevision);

	// Brought up, the user's 100 pixels stay: after a store and a load, and
	// as the next project's defaults.
	list->setColumnWidth (2, oldWidth);
	{
		auto again = IPtr<FAttributes>::adopt (new FAttributes);
		ASSERT_TRUE (project->getViewOptions ()->storeAttributes (*again));
		auto read = IPtr<PMarkerViewOptions>::adopt (new PMarkerViewOptions);
		ASSERT_TRUE (read->loadAttributes (*again));
		// The sync gets its chance to change widths here. It leaves this one alone because the
		// revision was stored with the setup.
		read->syncWithSettings (*project);
		EXPECT_EQ (read->getListColumns ()->findColumn (2)->getWidth (), oldWidth);
	}
	// Releases the catalogue, so the column lists fetched from it above must not be used from here
	// on.
	project = nullptr; // closing stores its setup as the defaults
	auto next = IPtr<PMarkerAttributeSettings>::adopt (new PMarkerAttributeSettings);
	EXPECT_EQ (next->getListColumns ()->findColumn (2)->getWidth (), oldWidth);
	EXPECT_EQ (next->getListColumns ()->findColumn (4)->getWidth (), newWidth);
}

TEST (MarkerAttributeCatalogue, TheAttributeFormRoundTripsAndKeepsOnlyBuiltInsWithoutUserList)
{
	CatalogueProject project;
	PMarkerAttributeSettings& s = *project.settings;
	s.addUserAttribute (u"A", kMarkerAttributeText);
	s.addUserAttribute (u"B", kMarkerAttributeYesNo);
	// Leaves a gap: the attribute that stays is "User:2", so the last number used and the number
	// of attributes differ in the stored form.
	s.removeUserAttribute ("User:1", nullptr);
	s.getShowIdValue ()->setValue (0);
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	ASSERT_TRUE (s.storeAttributes (*set));
	// The last number is stored by itself and not worked out from the count, or a loaded project
	// could hand out an ID string a second time.
	EXPECT_EQ (set->getInt64Value ("LastUserID"), 2);
	EXPECT_EQ (set->getInt64Value ("NrUserAttributes"), 1);

	// Gives the reading catalogue an attribute of its own, so that loading has something to
	// replace.
	CatalogueDefaults::storeUserList ({{u"X", 0}});
	auto read = IPtr<PMarkerAttributeSettings>::adopt (new PMarkerAttributeSettings);
	EXPECT_EQ (read->countAttributes (true), 1) << "the constructor's defaults";
	ASSERT_TRUE (read->loadAttributes (*set));
	EXPECT_EQ (read->countAttributes (true), 1);
	// The count is 1 before and after loading, so the ID string is the proof: the default "X"
	// would be "User:1", the loaded attribute is "User:2".
	EXPECT_STREQ (read->getIDString (27), "User:2");
	EXPECT_EQ (read->getLastUserNumber (), 2);
	EXPECT_EQ (read->getShowIdValue ()->getValue (), 0);
	EXPECT_TRUE (read->isListAttributeColumnVisible (27));

	// Without "UserAttributes" and "ViewOptions": the built-ins, default columns, show ID 1.
	auto bare = IPtr<FAttributes>::adopt (new FAttributes);
	// Loaded into the catalogue that was just filled, so missing entries must reset what is there
	// and not leave the earlier state standing.
	ASSERT_TRUE (read->loadAttributes (*bare));
	EXPECT_EQ (read->getCount (), 27);
	EXPECT_EQ (read->getShowIdValue ()->getValue (), 1);
	EXPECT_EQ (read->getListColumns ()->count (), 34);
}

TEST (MarkerAttributeCatalogue, BinaryFormsWithBytesPinned)
{
	CatalogueDefaults clean;
	// A definition's body: int32 type, name and ID string as archive strings.
	{
		FMemoryStream body;
		// The last argument is true for writing and false for reading.
		FNewArchive writer (&body, true);
		PMarkerAttributeDef def (u"Mic", kMarkerAttributeNumber, 3);
		ASSERT_TRUE (def.store (writer));
		// The lengths count everything behind them: the first 7 is 3 bytes of text, 1 zero and 3
		// bytes of mark, the second is 6 characters and 1 zero. The 8-bit ID string has no mark.
		// Integers are written low byte first.
		EXPECT_EQ (hexOfStream (body), "01000000" // type 1
		                       "070000004D6963" "00EFBBBF" // "Mic" as 16-bit text: UTF-8, zero, BOM
		                       "07000000557365723A3300"); // "User:3"
	}
	// The older body, read through the class's own load (the archive met no
	// version 1 header): a last number below an ID string's is raised.
	FMemoryStream old;
	{
		// Integers written to the stream and definitions written through the archive land in the
		// same bytes, so the order of calls here is the layout: last number, count, definitions,
		// view options. Loading depends on that order.
		FNewArchive writer (&old, true);
		old.writeInt32 (1); // last user number, stored too low
		old.writeInt32 (2); // two definitions
		PMarkerAttributeDef a (u"A", kMarkerAttributeText, 1);
		PMarkerAttributeDef b (u"B", kMarkerAttributeYesNo, 5);
		ASSERT_TRUE (a.store (writer) && b.store (writer));
		PMarkerViewOptions options;
		PMarkerAttributeSettings columnsFor;
		// Built for a catalogue without user attributes, so the stored setup ends at column 33 and
		// has none for "A" and "B".
		options.buildDefaultColumns (columnsFor);
		ASSERT_TRUE (options.store (writer));
	}
	old.rewind ();
	auto s = IPtr<PMarkerAttributeSettings>::adopt (new PMarkerAttributeSettings);
	{
		FNewArchive reader (&old, false);
		ASSERT_TRUE (s->load (reader));
	}
	ASSERT_EQ (s->countAttributes (true), 2);
	// Loading keeps the ID strings as they were stored, gap included: index 27 is "User:1" and
	// index 28 "User:5". The last number is then raised from 1 to 5, or new attributes would in
	// time reach "User:5" again.
	EXPECT_STREQ (s->getIDString (28), "User:5");
	EXPECT_EQ (s->getLastUserNumber (), 5);
	EXPECT_STREQ (s->addUserAttribute (u"C", 0), "User:6") << "never a held ID string";
	EXPECT_TRUE (s->isListAttributeColumnVisible (29));
	// The last number stays 6 after this removal, and that is the value expected once the
	// catalogue has been written and read back.
	s->removeUserAttribute ("User:6", nullptr);
	EXPECT_FALSE (s->isListAttributeColumnVisible (27)) << "the stored setup was taken (built for no user attributes: defaults)";

	// Written again: version 1, read back the same.
	FMemoryStream file;
	{
		FNewArchive writer (&file, true);
		// Writing as an object puts a class header with the version in front of the body, unlike
		// the direct calls to store above.
		ASSERT_TRUE (writer.writeObject (s.get ()));
	}
	file.rewind ();
	FNewArchive reader (&file, false);
	// Version 0 means that this archive has not met a header for the class yet. The direct load
	// above ran in that state and therefore took the older layout; after the object is read, the
	// version is 1.
	EXPECT_EQ (reader.getClassVersion ("PMarkerAttributeSettings"), 0);
	auto back = IPtr<PMarkerAttributeSettings>::adopt (
	    FCast<PMarkerAttributeSettings> (reader.readObject ("PMarkerAttributeSettings")));
	ASSERT_NE (back, nullptr);
	EXPECT_EQ (reader.getClassVersion ("PMarkerAttributeSettings"), 1);
	EXPECT_EQ (back->countAttributes (true), 2);
	EXPECT_EQ (back->getLastUserNumber (), 6);
	EXPECT_EQ (back->getNameOf ("User:5"), String (u"B"));
	EXPECT_EQ (back->getTypeOf ("User:5"), kMarkerAttributeYesNo);
}

TEST (MarkerAttributeCatalogue, AnOldBodyWhoseCountExceedsItsBytesIsRefused)
{
	CatalogueDefaults clean;
	// Each pair is a claimed count and the integers that follow it. A definition takes at least 12
	// bytes, its type and two string lengths, so 3 of them need 36 where the last case supplies
	// 32. The other two cases are a huge count with nothing behind it and a negative one.
	const std::vector<std::pair<int32, int32>> bodies = {{1000000, 0}, {-1, 0}, {3, 8}};
	for (const auto& [count, extra] : bodies)
	{
		FMemoryStream old;
		old.writeInt32 (0);
		old.writeInt32 (count);
		for (int32 i = 0; i < extra; i++)
			old.writeInt32 (0);
		old.rewind ();
		auto s = IPtr<PMarkerAttributeSettings>::adopt (new PMarkerAttributeSettings);
		FNewArchive reader (&old, false);
		EXPECT_FALSE (s->load (reader)) << count;
		// A refused load must leave a usable catalogue, with at least the built-ins in it.
		EXPECT_EQ (s->getCount () >= 27, true);
	}
}

TEST (MarkerAttributeCatalogue, TheRootStoresItsCatalogue)
{
	CatalogueProject project;
	project.settings->addUserAttribute (u"Mic", kMarkerAttributeText);
	// The clone comes with a reference for the caller, given back by the release below.
	auto* copy = FCast<PMarkerAttributeSettings> (project.settings->clone ());
	ASSERT_NE (copy, nullptr);
	EXPECT_EQ (copy->getViewOptions (), project.settings->getViewOptions ()) << "a clone shares the setup";
	EXPECT_EQ (copy->countAttributes (true), 1);
	copy->release ();
	// The root's attribute 'MASe' holds it.
	EXPECT_EQ (project.root->getObject (PMarkerAttributeSettings::kRootKey), project.settings);
}

// The removal holds the markers whose values it took: a marker that leaves
// its track afterwards (the list's reference handed back) still gets its
// value back on undo, and every value comes back as it was stored.
TEST (MarkerUserAttributes, RemovedValuesHoldTheirMarkersAndComeBackAsStored)
{
	CatalogueProject project;
	PMarkerAttributeSettings& s = *project.settings;
	const String id (s.addUserAttribute (u"Take", kMarkerAttributeNumber));
	MMarkerEvent* kept = project.marker (1.);
	MMarkerEvent* leaving = project.marker (2.);
	MMarkerEvent* without = project.marker (3.);
	setMarkerUserValue (kept, id.text8 (), FVariant (3.5));
	// Text in a number attribute, so the stored value and the value read by type differ: by type
	// it would read as 0.
	setMarkerUserValue (leaving, id.text8 (), FVariant (u"seven"));
	// Run without the history, so that this command is the one thing holding the marker after it
	// leaves its track.
	auto remove = adoptPtr (new MRemoveUserAttributeCommand (id.text8 (), &s));
	ASSERT_TRUE (remove->doIt ());
	EXPECT_EQ (remove->countRemembered (), 2) << "only markers that carry it";
	EXPECT_FALSE (hasMarkerUserValue (kept, id.text8 ()));
	EXPECT_FALSE (hasMarkerUserValue (leaving, id.text8 ()));

	ASSERT_TRUE (project.track->getChildNode ()->removeChild (leaving));
	leaving->release (); // the list's reference: now only the removal holds it
	// If the command kept bare pointers, it would write here to a marker that no longer exists.
	ASSERT_TRUE (remove->undoIt ());
	const char8* back = s.findIDString (u"Take", kMarkerAttributeNumber, true);
	ASSERT_NE (back, nullptr);
	EXPECT_EQ (userValueText (kept, back, &s), "float 3.500000");
	FVariant raw;
	// Read without conversion, because the typed read could not show whether the text itself came
	// back.
	ASSERT_TRUE (getMarkerUserRawValue (leaving, back, raw));
	ASSERT_EQ (raw.kind (), FVariant::kString16);
	EXPECT_EQ (narrowText (raw.string16), "seven") << "as stored, not as its type reads";
	raw.clear ();
	EXPECT_FALSE (hasMarkerUserValue (without, back));
}

// The project's extent follows steps that place events, also markers far
// behind the end, and stays through steps of marker values only (which skip
// the walk over every event); a step's undo takes its growth back.
TEST (MarkerUserAttributes, TheProjectLengthFollowsMovesAndStaysThroughValueEdits)
{
	CatalogueProject project;
	PMarkerAttributeSettings& s = *project.settings;
	GActionProcessor* history = project.history ();
	// Measured and not assumed, so the times below are certain to lie behind the end whatever
	// length an empty project has.
	const double initial = project.root->getLength ();
	auto* node = FCast<MListNode> (project.track->getChildNode ());
	ASSERT_NE (node, nullptr);

	auto* far = new MMarkerEvent (initial + 500., u"Far", 1);
	ASSERT_TRUE (adoptPtr (new MInsertCommand (far, node))->submit (u"Insert", project.root.get ()));
	const double afterInsert = project.root->getLength ();
	EXPECT_GE (afterInsert, initial + 500.) << "a marker behind the end extends the project";

	// Added on the catalogue itself, so the history holds four steps in the end: insert, edit,
	// removal and move.
	const String level (s.addUserAttribute (u"Level", kMarkerAttributeNumber));
	ASSERT_TRUE (adoptPtr (new MChangeAttributeCommand (far, level.text8 (), FVariant (3.), &s))
	                 ->submit (u"Edit", project.root.get ()));
	// Compared for exact equality, since a step of values only is expected to leave the length
	// untouched and not to work it out anew.
	EXPECT_EQ (project.root->getLength (), afterInsert);
	ASSERT_TRUE (adoptPtr (new MRemoveUserAttributeCommand (level.text8 (), &s))->submit (u"Remove", project.root.get ()));
	EXPECT_EQ (project.root->getLength (), afterInsert);

	// Source and target are the same node and the priority is kept, so nothing but the time
	// changes.
	ASSERT_TRUE (adoptPtr (new MMoveCommand (far, node, node, far->getPriority (), afterInsert + 300.))
	                 ->submit (u"Move", project.root.get ()));
	const double afterMove = project.root->getLength ();
	EXPECT_GE (afterMove, afterInsert + 300.) << "a move behind the end extends it again";
	ASSERT_TRUE (history->undo ());
	EXPECT_EQ (project.root->getLength (), afterInsert) << "the move's undo takes its growth back";
	// This takes back the removal and the redo repeats it, both of them steps of values only; the
	// length must hold through each. The redo after them is the move, which brings its growth
	// again.
	ASSERT_TRUE (history->undo ());
	ASSERT_TRUE (history->redo ());
	EXPECT_EQ (project.root->getLength (), afterInsert);
	ASSERT_TRUE (history->redo ());
	EXPECT_EQ (project.root->getLength (), afterMove);
}

TEST (MarkerUserAttributes, OnlyStepsOfValuesAloneKeepEventTimes)
{
	CatalogueProject project;
	PMarkerAttributeSettings& s = *project.settings;
	MMarkerEvent* m = project.marker (1.);
	auto* node = FCast<MListNode> (project.track->getChildNode ());
	// Makes a new command for each use, because the macro or action it is added to takes it over.
	// No command is carried out in this test; the actions are only asked what they would change.
	auto value = [&] { return new MChangeAttributeCommand (m, "User:STR_MAComment", FVariant (u"x"), &s); };
	auto valuesOnly = adoptPtr (new MMacroCommand);
	valuesOnly->addCommand (value ());
	valuesOnly->addCommand (new MAddUserAttributeCommand (u"Mic", kMarkerAttributeText, &s));
	auto withMove = adoptPtr (new MMacroCommand);
	withMove->addCommand (value ());
	withMove->addCommand (new MMoveCommand (m, node, node, m->getPriority (), 2.));
	// One move is enough to turn the answer to false, whether it stands beside a value or inside a
	// macro. An action without commands also answers false, so the shortcut for event times needs
	// a positive reason.
	const struct
	{
		const char* what;
		std::vector<MCommand*> targets;
		bool keeps;
	} cases[] = {
	    {"no command", {}, false},
	    {"a value", {value ()}, true},
	    {"a macro of values and definitions", {valuesOnly.get ()}, true},
	    {"a macro with a move", {withMove.get ()}, false},
	    {"a value and a move", {value (), new MMoveCommand (m, node, node, m->getPriority (), 3.)}, false},
	};
	for (const auto& c : cases)
	{
		auto action = adoptPtr (new GAction ("Edit", "Test"));
		for (MCommand* command : c.targets)
		{
			// The two macros are held by their own pointers in this test, so the action is told
			// not to take over those references. The other commands were made for the table and
			// pass to the action.
			const bool ours = command != valuesOnly.get () && command != withMove.get ();
			action->addTarget (command, !ours); // the action takes the new ones
		}
		EXPECT_EQ (MCommand::actionKeepsEventTimes (action.get ()), c.keeps) << c.what;
	}
	// Null is answered like an action without commands: false, and no crash.
	EXPECT_FALSE (MCommand::actionKeepsEventTimes (nullptr));
}
