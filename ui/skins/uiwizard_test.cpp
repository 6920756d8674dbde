// The wizard: conditions, variables and loading skins with their includes.
#include "ui/skins/uiwizard.h"

#include "storage/fnfilesystem.h"
#include "ui/app/uitestsupport.h"
#include "storage/fnpath.h"
#include "storage/fskinmanager.h"
#include "ui/app/uiservices.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/uscheme.h"
#include "ui/graphics/uskindependent.h"
#include "ui/skins/skinvalues.h"
#include "ui/skins/skinmutations.h"
#include "ui/skins/skintestsupport.h"
#include "ui/skins/uidescription.h"
#include "ui/translation/utranslator.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <cstring>

#include <fstream>

namespace {

// Nothing in these tests registers a counter by hand; constructing one is enough for it to be
// told. The count therefore starts at the moment of construction, and loads done before it are not
// in it.
struct SkinReloadCounter : ISkinDependent
{
	int32 told = 0;
	void skinChanged () override { told++; }
};

// Creates missing parent folders, so a file such as parts/windows.xml can be written directly. An
// existing file is replaced, which later steps use to change an include between two loads. The
// stream is a temporary that closes at the end of its statement, so the text is on disk before the
// next load reads it.
void writeSkinFile (const std::filesystem::path& path, const std::string& text)
{
	std::filesystem::create_directories (path.parent_path ());
	std::ofstream (path) << text;
}

// Callers pass either the skin's folder or the skin.xml inside it; both forms are used below.
FNPath skinNativePath (const std::filesystem::path& path)
{
	FNPath native;
	native.setNativePath (path.string ().c_str ());
	return native;
}

} // namespace

// AND does not bind tighter than OR. "A OR B AND C" reads as (A OR B) AND C, that is true AND
// false, so false; with the usual precedence it would be A OR (B AND C) and true.
TEST (SkinConditions, ReadStrictlyLeftToRight)
{
	UIWizard wizard;
	wizard.defineFlag ("A");
	wizard.defineFlag ("T");
	wizard.defineFlag ("MAC"); // never stored
	// Two operands without an operator between them leave the value of the last one: "A B" ends as
	// B, false, and "B A" ends as A, true. Flag names are case-sensitive, so "mac" is not MAC, and
	// a tab separates words as a space does.
	struct Case
	{
		const char8* condition;
		bool expected;
	};
	// A and T are defined, B and C are not.
	const Case cases[] = {
	    {"MAC", true},          {"NOT MAC", false},      {"mac", false},        {"A OR B AND C", false},
	    {"A B", false},         {"B A", true},           {"NOT NOT A", true},   {"AND A", true},
	    {"A AND", true},        {"  ", false},           {"", false},           {"NOT A AND NOT B", false},
	    {"NOT B AND NOT C", true}, {"A XOR T", false},   {"A XOR B", true},     {"B OR\tT", true},
	    {"A OR AND B", false},  {"NOT", false},
	};
	// Incomplete conditions still have a fixed result. A trailing operator leaves what was read so
	// far ("A AND" is true), and of two operators in a row the last counts: "A OR AND B" is A AND
	// B, false, where OR would have given true. Empty and blank text is false, and so is a lone
	// NOT.
	for (const Case& c : cases)
		EXPECT_EQ (wizard.evaluateCondition (c.condition), c.expected) << c.condition;
	wizard.undefineFlag ("A");
	EXPECT_FALSE (wizard.evaluateCondition ("A"));
	// MAC still answers true after another flag has been removed.
	EXPECT_TRUE (wizard.isFlagDefined ("MAC"));
}

TEST (SkinVariables, InnermostFirstAndNoEndlessReplacement)
{
	UIWizard wizard;
	// With no variable pushed, text that looks like a variable passes through untouched.
	EXPECT_STREQ (wizard.substituteVariables ("[x] stays"), "[x] stays");
	wizard.pushVariable ("[x]", "outer");
	// The same name may be pushed twice. The later value hides the earlier one until it is popped,
	// and the replacement covers each occurrence in the text.
	wizard.pushVariable ("[x]", "inner");
	EXPECT_STREQ (wizard.substituteVariables ("a[x]b[x]"), "ainnerbinner");
	wizard.popVariable ();
	EXPECT_STREQ (wizard.substituteVariables ("a[x]b"), "aouterb");
	// The value contains its own name. Replaced text is not searched again, so "<$n>" becomes
	// "<$n$n>" and stops there; searching it again would make it grow without end.
	wizard.pushVariable ("$n", "$n$n");
	EXPECT_STREQ (wizard.substituteVariables ("<$n>"), "<$n$n>");
	// No flag is called "flag", so the condition below can be true only because its words go
	// through the variables first, which turns it into "A".
	wizard.pushVariable ("flag", "A");
	wizard.defineFlag ("A");
	EXPECT_TRUE (wizard.evaluateCondition ("flag"));
}

// The folder is that of the including file, relative to the skin's root, and the result is
// relative to the root too. For "a/b" with "c/../../d.xml" the steps are a/b/c, back to a/b, back
// to a, then a/d.xml. Climbing is allowed as long as it stays at or below the root; from "sub" one
// ".." is accepted and two are refused.
TEST (SkinFiles, ResolveStaysInsideTheSkin)
{
	struct Case
	{
		const char8* folder;
		const char8* file;
		const char8* resolved; // null: refused
	};
	const Case cases[] = {
	    {"", "more.xml", "more.xml"},           {"sub", "../more.xml", "more.xml"},
	    {"sub", "./x/y.xml", "sub/x/y.xml"},    {"", "../outside.xml", nullptr},
	    {"sub", "../../outside.xml", nullptr},  {"", "/etc/passwd", nullptr},
	    {"", "file:///etc/passwd", nullptr},    {"a/b", "c/../../d.xml", "a/d.xml"},
	};
	for (const Case& c : cases)
	{
		std::string out;
		EXPECT_EQ (UIWizard::resolveSkinFile (c.folder, c.file, out), c.resolved != nullptr) << c.file;
		// The output is compared for accepted names alone; for a refused one the test expects
		// nothing of it.
		if (c.resolved)
		{
			EXPECT_EQ (out, c.resolved);
		}
	}
}

TEST (SkinLoading, FolderWithIncludesMemoryAndReload)
{
	vdtest::TempFolder scope;
	const std::filesystem::path folder = scope.path () / "TestSkin";
	// The first include is written with a backslash and must still find parts/windows.xml. The
	// file never.xml is not created; its condition is false, so the load has to succeed without
	// it.
	writeSkinFile (folder / "skin.xml", R"(<skin>
 <header><info name="Skin-Name" value="Test"/>
  <include file="parts\windows.xml"/><include file="never.xml" condition="NOT MAC"/></header>
 <definitions><define name="gap" value="4"/></definitions>
 <templates><template name="Main" size="0,0,def.gap*10,20"/></templates>
</skin>)");
	// An included file needs no skin element around its sections. Its own include is resolved from
	// the folder parts, so "../shared.xml" means shared.xml at the skin's root.
	writeSkinFile (folder / "parts" / "windows.xml", R"(<templates><template name="Dialog"/></templates>
<header><include file="../shared.xml"/></header>)");
	writeSkinFile (folder / "shared.xml", "<resources><bitmap name=\"logo\" path=\"logo.png\"/></resources>");

	UIWizard wizard;
	// Constructed before the first load, so that load is counted as well.
	SkinReloadCounter dependent;
	String error, context;
	ASSERT_TRUE (wizard.loadSkinFromPath (skinNativePath (folder), error, context))
	    << String (error).text8 () << " " << String (context).text8 ();
	UIDescription* loaded = wizard.getDescription ();
	ASSERT_NE (loaded->findTemplate ("Main"), nullptr);
	// The size is an expression over the definition gap: def.gap*10 is 4*10, which gives 40.
	EXPECT_EQ (loaded->findTemplate ("Main")->width, 40);
	EXPECT_NE (loaded->findTemplate ("Dialog"), nullptr);
	EXPECT_NE (loaded->findBitmapNode ("logo"), nullptr);
	EXPECT_EQ (dependent.told, 1);

	const std::string extra = "<templates><template name=\"Builtin\"/></templates>";
	// With true as the third argument the text is merged into the loaded skin: Main stays beside
	// the new Builtin, and dependents are told once more.
	ASSERT_TRUE (wizard.loadSkinText (extra.data (), (int32)extra.size (), true, error, context));
	EXPECT_NE (wizard.getDescription ()->findTemplate ("Builtin"), nullptr);
	EXPECT_NE (wizard.getDescription ()->findTemplate ("Main"), nullptr);
	EXPECT_EQ (dependent.told, 2);

	// A misplaced tag in an include fails the load; the skin in use stays.
	writeSkinFile (folder / "shared.xml", "<resources>\n<color name=\"x\"/></resources>");
	EXPECT_FALSE (wizard.loadSkinFromPath (skinNativePath (folder), error, context));
	EXPECT_EQ (std::string (String (error).text8 ()), "Unexpected Tag!");
	EXPECT_EQ (std::string (String (context).text8 ()), "Line 2 (shared.xml)");
	// Builtin came from memory and is in none of the files. Finding it shows that the description
	// from before the failed load is still in place, not one read afresh.
	EXPECT_NE (wizard.getDescription ()->findTemplate ("Builtin"), nullptr);

	// An include that climbs out of the skin is refused.
	writeSkinFile (folder / "shared.xml", "<header><include file=\"../../secret.xml\"/></header>");
	EXPECT_FALSE (wizard.loadSkinFromPath (skinNativePath (folder), error, context));
	// For a refused include the context is the file name as it was written, without a line number.
	EXPECT_EQ (std::string (String (context).text8 ()), "../../secret.xml");

	// An include of itself ends at the nesting limit.
	writeSkinFile (folder / "shared.xml", "<header><include file=\"shared.xml\"/></header>");
	EXPECT_FALSE (wizard.loadSkinFromPath (skinNativePath (folder), error, context));
}

TEST (SkinLoading, CandidateHeaderAndApplicationStart)
{
	vdtest::TempFolder scope;
	const std::filesystem::path file = scope.path () / "Candidate" / "skin.xml";
	writeSkinFile (file, R"(<skin><header><info name="Skin-Name" value="Candidate"/>
<bitmap name="Preview-Bitmap" path="preview.png"/></header>
<resources><variant condition="NOT MAC"><bitmap name="b" path="b.png"/></variant></resources></skin>)");
	// The header is read by a static call into a description the caller owns; no wizard takes
	// part.
	std::unique_ptr<UIDescription> header;
	String error, context;
	ASSERT_TRUE (UIWizard::readSkinHeader (skinNativePath (file), header, error, context));
	std::string text;
	EXPECT_TRUE (header->getHeaderInfo ("Preview-Bitmap", text));
	EXPECT_EQ (text, "preview.png");
	// Without a context a variant counts as true.
	EXPECT_NE (header->findBitmapNode ("b"), nullptr);

	// The application's skin slots load through the process-wide wizard.
	uitest::SkinServicesScope services;
	int32 schemeSize = 0;
	// The lookup reports an unknown size name by returning false.
	EXPECT_FALSE (skinSchemeSizeLookup () ("nosuchsize", schemeSize));
	UIServices& slots = uiServices ();
	EXPECT_TRUE (slots.hasSkinManager ());
	// The slots are given no wizard. The checks on UIWizard::instance () below show where the skin
	// has arrived.
	ASSERT_TRUE (slots.loadSkinDescription (skinNativePath (file), error, context));
	slots.prepareSkin ();
	slots.registerCurrentSkin (skinNativePath (file));
	std::string skinName;
	EXPECT_TRUE (UIWizard::instance ().getDescription ()->getHeaderInfo ("Skin-Name", skinName));
	EXPECT_EQ (skinName, "Candidate");
	// The same bitmap was found in the header description above. Here a wizard evaluates NOT MAC,
	// gets false, and passes the variant over.
	EXPECT_EQ (UIWizard::instance ().getDescription ()->findBitmapNode ("b"), nullptr);
	slots.addSkinDefine ("Language:Asia");
	EXPECT_TRUE (UIWizard::instance ().isFlagDefined ("Language:Asia"));
	// The instance is shared by the whole process, so a flag left defined would still be there for
	// tests that run later.
	UIWizard::instance ().undefineFlag ("Language:Asia");
	slots.releaseSkinBuilder ();
	EXPECT_EQ (UIWizard::instance ().getDescription (), nullptr);
}

TEST (SkinLoading, NestingReloadPacksAndBuiltInTexts)
{
	vdtest::TempFolder scope;
	const std::filesystem::path folder = scope.path () / "Nested";
	// skin.xml > one.xml > two.xml > three.xml: the fourth file is refused.
	writeSkinFile (folder / "skin.xml", "<header><include file=\"one.xml\"/></header>");
	// The limit counts skin.xml itself as the first level, so two includes below it are the
	// deepest chain that loads.
	writeSkinFile (folder / "one.xml", "<header><include file=\"two.xml\"/></header>");
	writeSkinFile (folder / "two.xml", "<header><include file=\"three.xml\"/></header><templates><template name=\"Two\"/></templates>");
	writeSkinFile (folder / "three.xml", "<templates><template name=\"Three\"/></templates>");
	UIWizard wizard;
	String error, context;
	EXPECT_FALSE (wizard.loadSkinFromPath (skinNativePath (folder), error, context));
	// Without the include of three.xml the chain is skin.xml, one.xml, two.xml, which is just
	// within the limit.
	writeSkinFile (folder / "two.xml", "<templates><template name=\"Two\" size=\"0,0,10,10\"/></templates>");
	ASSERT_TRUE (wizard.loadSkinFromPath (skinNativePath (folder), error, context));
	EXPECT_NE (wizard.getDescription ()->findTemplate ("Two"), nullptr);

	// The shared loader gives a description of its own, the skin in use stays.
	std::unique_ptr<UIDescription> loose (
	    wizard.loadDescription (wizard.getDescription ()->getFileSystem (), "two.xml", 0, error, context));
	// The caller owns the returned description, hence the unique_ptr. It is read through the file
	// system of the loaded skin, so names are relative to that skin's root.
	ASSERT_NE (loose, nullptr);
	EXPECT_NE (loose->findTemplate ("Two"), nullptr);
	// A name that leaves the skin gives null here, under the same rule as for includes.
	EXPECT_EQ (wizard.loadDescription (wizard.getDescription ()->getFileSystem (), "../x.xml", 0, error, context), nullptr);

	// A reload reads the files again and tells the dependents.
	SkinReloadCounter dependent;
	// The width changes from 10 to 30, so the value found after the reload can come only from the
	// new file contents. The counter was created after the first load and so counts this reload
	// alone.
	writeSkinFile (folder / "two.xml", "<templates><template name=\"Two\" size=\"0,0,30,10\"/></templates>");
	ASSERT_TRUE (wizard.reloadDescription (error, context));
	EXPECT_EQ (wizard.getDescription ()->findTemplate ("Two")->width, 30);
	EXPECT_EQ (dependent.told, 1);

	// Built-in texts merge; a text without a template adds nothing.
	EXPECT_EQ (wizard.addTemplateText ("<definitions><define name=\"d\" value=\"1\"/></definitions>"), nullptr);
	int32 define = 0;
	// The definition in the text is dropped as well: without a template, nothing of the text stays
	// in the skin.
	EXPECT_FALSE (wizard.getDescription ()->getDefine ("d", define));
	FTemplateNode* added = wizard.addTemplateText ("<templates><template name=\"Once\"/></templates>");
	ASSERT_NE (added, nullptr);
	// The returned pointer is the node inside the description, not a copy.
	EXPECT_EQ (wizard.getDescription ()->findTemplate ("Once"), added);
	// Removing detaches the node and hands it back to the caller, who deletes it. The order
	// matters: deleted first, the node would still be listed in the description.
	EXPECT_TRUE (wizard.removeTemplate (added));
	delete added;
	EXPECT_EQ (wizard.getDescription ()->findTemplate ("Once"), nullptr);
	EXPECT_TRUE (wizard.addSkinText ("<templates><template name=\"Text\"/></templates>"));
	EXPECT_NE (wizard.getDescription ()->findTemplate ("Two"), nullptr);

	// A skin from text has no files to read again.
	UIWizard fromText;
	ASSERT_TRUE (fromText.addSkinText ("<templates><template name=\"T\"/></templates>"));
	// The failed reload must also leave the skin as it is, so T is looked up again afterwards.
	EXPECT_FALSE (fromText.reloadDescription (error, context));
	EXPECT_NE (fromText.getDescription ()->findTemplate ("T"), nullptr);
}

// A part merged for a while: its templates and definitions join the skin
// and leave it again, the skin's own stay; a text that does not parse
// merges nothing; a description replaced meanwhile keeps what it has.
TEST (SkinLoading, APartMergedForAWhileLeavesTheSkinAsItWas)
{
	UIWizard wizard;
	ASSERT_TRUE (wizard.addSkinText ("<templates><template name=\"Own\"/></templates>"));
	const char8* part = "<skin><definitions><define name=\"partWidth\" value=\"7\"/></definitions>"
	                    "<templates><template name=\"Part A\"/><template name=\"Part B\"/></templates></skin>";
	int32 define = 0;
	{
		// The object's lifetime is the merge: the constructor adds the part and the end of the
		// block takes it out again. The checks that need the part must therefore stand inside the
		// block.
		UISkinPart merged (wizard, part);
		EXPECT_TRUE (merged.isMerged ());
		EXPECT_NE (wizard.getDescription ()->findTemplate ("Part A"), nullptr);
		EXPECT_NE (wizard.getDescription ()->findTemplate ("Part B"), nullptr);
		EXPECT_TRUE (wizard.getDescription ()->getDefine ("partWidth", define));
		EXPECT_EQ (define, 7);
	}
	EXPECT_EQ (wizard.getDescription ()->findTemplate ("Part A"), nullptr);
	EXPECT_EQ (wizard.getDescription ()->findTemplate ("Part B"), nullptr);
	EXPECT_FALSE (wizard.getDescription ()->getDefine ("partWidth", define));
	EXPECT_NE (wizard.getDescription ()->findTemplate ("Own"), nullptr);

	// Three kinds of unusable text: cut off in the middle of a tag, empty, and null. The cast
	// gives the null the same type as the others, which the braced list needs for its element type
	// to be deduced.
	for (const char8* broken : {"<templates><template name=\"Cut\"", "", static_cast<const char8*> (nullptr)})
	{
		UISkinPart nothing (wizard, broken);
		EXPECT_FALSE (nothing.isMerged ());
		EXPECT_EQ (wizard.getDescription ()->findTemplate ("Cut"), nullptr);
	}
	// Only the length given is read.
	{
		// A second, well-formed section directly follows the part. The length passed ends before
		// it, so Part A must be merged and Beyond must not.
		const std::string text = std::string (part) + "<templates><template name=\"Beyond\"/></templates>";
		UISkinPart cut (wizard, text.c_str (), int32 (std::strlen (part)));
		EXPECT_NE (wizard.getDescription ()->findTemplate ("Part A"), nullptr);
		EXPECT_EQ (wizard.getDescription ()->findTemplate ("Beyond"), nullptr);
	}
	{
		UISkinPart merged (wizard, part);
		// The description is exchanged while the part is still alive, so the part ends with a
		// description in the wizard that it was not merged into.
		wizard.setDescription (new UIDescription);
	}
	EXPECT_EQ (wizard.getDescription ()->findTemplate ("Part A"), nullptr);
}

// A wizard without a skin has none again once a part merged into it goes:
// the empty description made for the part must not pass for a skin (the
// appearance settings write into a skin when there is one). Something added
// meanwhile keeps the description.
TEST (SkinLoading, APartMergedIntoAWizardWithoutSkinLeavesNoSkin)
{
	UIWizard wizard;
	const char8* part = "<skin><templates><template name=\"Part\"/></templates></skin>";
	{
		UISkinPart merged (wizard, part);
		ASSERT_TRUE (merged.isMerged ());
		// The wizard had no description, so merging the part has made one for it.
		ASSERT_NE (wizard.getDescription (), nullptr);
		EXPECT_NE (wizard.getDescription ()->findTemplate ("Part"), nullptr);
	}
	EXPECT_EQ (wizard.getDescription (), nullptr);
	{
		UISkinPart nothing (wizard, "<templates><template name=\"Cut\"");
		EXPECT_FALSE (nothing.isMerged ());
	}
	EXPECT_EQ (wizard.getDescription (), nullptr) << "a text that does not parse makes no skin";
	{
		UISkinPart merged (wizard, part);
		// This template is added while the part is merged. When the block ends the part goes, but
		// the description now holds Added and must stay.
		EXPECT_NE (wizard.addTemplateText ("<templates><template name=\"Added\"/></templates>"), nullptr);
	}
	ASSERT_NE (wizard.getDescription (), nullptr);
	EXPECT_NE (wizard.getDescription ()->findTemplate ("Added"), nullptr);
	EXPECT_EQ (wizard.getDescription ()->findTemplate ("Part"), nullptr);
}

TEST (SkinLoading, CurrentWizardAndSchemes)
{
	UIWizard own;
	// setCurrent returns the wizard that was current before, which is put back below; own is a
	// local and must not stay current after the test.
	UIWizard* previous = UIWizard::setCurrent (&own);
	EXPECT_EQ (&UIWizard::current (), &own);
	// Null means no wizard of one's own: current () then falls back to the process-wide instance.
	UIWizard::setCurrent (nullptr);
	EXPECT_EQ (&UIWizard::current (), &UIWizard::instance ());
	UIWizard::setCurrent (previous);
	EXPECT_EQ (UIWizard::findScheme (""), nullptr);
	EXPECT_EQ (UIWizard::findScheme ("nosuchscheme"), nullptr);
	// "main" names the default scheme, while an empty or unknown name gives null and not the
	// default.
	EXPECT_EQ (UIWizard::findScheme ("main"), UScheme::getDefault ());

	UColor color;
	// The colour text goes through the variables before it is read. Six digits carry no alpha, so
	// the colour becomes opaque: #FF0000 gives 0xFFFF0000.
	own.pushVariable ("[c]", "#FF0000");
	EXPECT_TRUE (own.resolveColor ("[c]", color));
	EXPECT_EQ (color.getARGB (), 0xFFFF0000u);
	EXPECT_FALSE (own.resolveColor (nullptr, color));
	EXPECT_EQ (String (UIWizard::translateSkinText ("Take")), String (u"Take"));
	EXPECT_EQ (UIWizard::translateSkinText (nullptr), nullptr);
}

TEST (SkinMutations, TitlesBesideTheSkin)
{
	vdtest::TempFolder scope;
	const std::filesystem::path folder = scope.path () / "Mutated";
	writeSkinFile (folder / "skin.xml", R"(<skin><templates><template name="T">
 <set condition="A|B"/><mutable variable="$v" setting="1" impose="X" condition="" child="Other"/>
</template></templates><resources><surface name="s" type="glass" title="Glass"/></resources>
<windowcomposer name="w" storage-id="store" controller-id="ctl"/></skin>)");
	// Holds four string elements, one inside a group and one without a title. The one without a
	// title is not counted, and the nested one is, which makes three.
	const std::string listed = R"(<skin><mutations><string title="One"/><string title="Two"/>
<group><string title="Three"/></group><string/></mutations></skin>)";
	writeSkinFile (folder / "mutations.xml", listed);
	UIWizard wizard;
	// Mutations is constructed below without being given a wizard or a path, so the skin it
	// belongs to has to be the current wizard's before that.
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	String error, context;
	ASSERT_TRUE (wizard.loadSkinFromPath (skinNativePath (folder), error, context)) << error.text8 () << " " << context.text8 ();

	FTemplateNode* templ = wizard.getDescription ()->findTemplate ("T");
	ASSERT_NE (templ, nullptr);
	// A set element has its condition text as its name.
	EXPECT_EQ (templ->getChild (0)->name, "A|B");
	// The cast relies on the children keeping the order of the text: set is child 0 and mutable is
	// child 1.
	auto* changing = static_cast<FMutableNode*> (templ->getChild (1));
	EXPECT_EQ (changing->variable, "$v");
	EXPECT_EQ (changing->impose, "X");
	EXPECT_EQ (changing->child, "Other");
	auto* surface = static_cast<FSurfaceNode*> (wizard.getDescription ()->findResource ("s", kTagSurface));
	ASSERT_NE (surface, nullptr);
	EXPECT_EQ (surface->surfaceType, "glass");
	// The composer element stands outside the resources element in the text, yet it is found among
	// the description's resources.
	auto* composer = static_cast<FWindowComposerSettingsNode*> (
	    wizard.getDescription ()->getResources ()->findChild ("w", kTagWindowcomposer));
	ASSERT_NE (composer, nullptr);
	EXPECT_EQ (composer->storageId, "store");
	EXPECT_EQ (composer->controllerId, "ctl");

	Mutations mutations;
	ASSERT_EQ (mutations.count (), 3);
	EXPECT_EQ (mutations.at (2), "Three");
	// Unchanged: nothing is written.
	FNPath target = skinNativePath (folder / "mutations.xml");
	EXPECT_TRUE (mutations.save (FNFileSystem::instance (), target));
	std::ifstream unchanged (folder / "mutations.xml");
	// Compared character by character, so the group and the untitled string must still be there as
	// they were written.
	EXPECT_EQ (std::string (std::istreambuf_iterator<char> (unchanged), {}), listed);
	// Changed: written, and read back the same.
	mutations.add ("Four");
	ASSERT_TRUE (mutations.save (FNFileSystem::instance (), target));
	// A second object is built from the skin, so the four titles come from the saved file and not
	// from the first object's memory.
	Mutations again;
	ASSERT_EQ (again.count (), 4);
	EXPECT_EQ (again.at (3), "Four");
	UIWizard::setCurrent (previous);
}

TEST (SkinLoading, TranslationFilesStayInsideTheSkin)
{
	uitest::HeadlessScope headless;
	UTranslator translator;
	// The translator is process-wide. A local one takes its place for the test, and the saved one
	// returns at the end, before the local goes out of scope.
	UTranslator* savedTranslator = UTranslator::setInstance (&translator);
	vdtest::TempFolder scope;
	const std::filesystem::path folder = scope.path () / "Translated";
	// This file really exists, so it is passed over for its place outside the skin and not because
	// it is missing.
	writeSkinFile (scope.path () / "outside.xml", "<Translation/>");
	writeSkinFile (folder / "lang" / "de.xml", "<Translation/>");
	writeSkinFile (folder / "lang" / "empty.xml", "");
	writeSkinFile (folder / "skin.xml", R"(<skin><header><translations file="lang\de.xml"/><translations file="lang/de.xml"/>
<translations file="../outside.xml"/><translations file="lang/empty.xml"/><translations file="lang/none.xml"/></header></skin>)");
	UIWizard wizard;
	String error, context;
	ASSERT_TRUE (wizard.loadSkinFromPath (skinNativePath (folder), error, context));
	std::vector<std::string> files;
	// Collecting lists all five entries as they stand, with no check for duplicates, place or
	// existence.
	EXPECT_EQ (wizard.getDescription ()->collectTranslationFiles (files), 5);
	// Read once each; the file outside the skin, the empty and the missing
	// one are passed over.
	std::vector<std::string> done;
	// Of the five entries, two are lang/de.xml spelled with different slashes and count once;
	// three are passed over, which leaves 1. The list done remembers what was read, so the second
	// call with it returns 0.
	EXPECT_EQ (wizard.getDescription ()->loadTranslations (done), 1);
	EXPECT_EQ (wizard.getDescription ()->loadTranslations (done), 0);
	UTranslator::setInstance (savedTranslator);
}

TEST (SkinConditions, ViewNodesPassOverFailingVariants)
{
	UIWizard wizard;
	// B stays undefined, so the first variant holds and the second fails.
	wizard.defineFlag ("A");
	const std::string text = R"(<templates><template name="T"><view name="a"><view name="b"/></view>
<variant condition="A"><view name="c"/></variant><variant condition="B"><view name="d"><view name="e"/></view></variant>
</template></templates>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (text.data (), (int32)text.size (), false, error, context));
	std::vector<FTagNode*> nodes;
	EXPECT_TRUE (wizard.collectViewNodes (wizard.getDescription ()->findTemplate ("T"), nullptr, &nodes));
	std::string names;
	for (FTagNode* node : nodes)
		names += node->getType () == kTagVariant ? "?" : node->name;
	// Nodes come parent first, in the order of the text: a, its child b, the variant that holds
	// (shown as "?"), then c. The failing variant adds neither itself nor d and e beneath it, or a
	// second "?" would appear.
	EXPECT_EQ (names, "ab?c");
	// A null node is answered with false, even when there is no list to fill.
	EXPECT_FALSE (wizard.collectViewNodes (nullptr, nullptr, nullptr));
}
