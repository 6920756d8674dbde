// The skin reader, the tag table and the description's look-ups.
#include "ui/skins/skinvalues.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiparser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct SkinReadResult
{
	bool ok = false;
	std::string error;
	std::string line;
	std::unique_ptr<UIDescription> description;
};

struct FixedConditions : ISkinParseContext
{
	bool evaluateCondition (const char8* condition) override { return std::strcmp (condition, "yes") == 0; }
};

SkinReadResult readSkinText (const std::string& text, ISkinParseContext* context = nullptr)
{
	SkinReadResult result;
	UIParser parser (text.data (), (int32)text.size ());
	result.ok = parser.parseSkin (context);
	if (!result.ok)
	{
		String error (parser.getErrorText ()), line;
		parser.getLineText (line);
		result.error = error.text8 ();
		result.line = line.text8 ();
	}
	result.description.reset (parser.takeDescription (true));
	return result;
}

std::string skinChildNames (const FTagNode* node)
{
	std::string names;
	for (const FTagNode* child : node->getChildren ())
		names += (names.empty () ? "" : ",") + child->name;
	return names;
}

} // namespace

TEST (SkinTagTable, TypesAndBaseChains)
{
	EXPECT_EQ (findSkinTagType ("valuebox"), kTagValuebox);
	EXPECT_EQ (findSkinTagType ("Valuebox"), -1);
	EXPECT_EQ (findSkinTagType ("viewlist"), 109);
	struct Case
	{
		int32 type, base;
		bool counts;
	};
	const Case cases[] = {
	    {kTagValuebox, kTagEdit, true}, {kTagValuebox, kTagText, true},  {kTagValuebox, kTagView, true},
	    {kTagRack, kTagRowcol, true},   {kTagTranslations, kTagInclude, true}, {kTagCursor, kTagRes, true},
	    {kTagView, kTagTemplate, false}, {kTagTemplate, kTagView, true}, {kTagItem, 0, true},
	    {kTagSurface, kTagItem, true},  {kTagBitmap, kTagView, false},
	};
	for (const Case& c : cases)
		EXPECT_EQ (isSkinTypeOf (c.type, c.base), c.counts) << c.type << " as " << c.base;
	for (const char8* reserved : {"fontres", "shape", "area", "brush", "pen"})
		EXPECT_EQ (skinTagEntry (findSkinTagType (reserved))->creator, nullptr) << reserved;
	// Every other tag makes a node of its own type; a key-command memo needs
	// no "class" to be valid, a control does.
	for (int32 type = 1; type < kTagTypeCount; type++)
		if (std::unique_ptr<FTagNode> node {createSkinNode (type)})
		{
			EXPECT_EQ (node->getType (), type) << skinTagEntry (type)->tag;
		}
	std::unique_ptr<FTagNode> memo (createSkinNode (kTagKeycommandmemo));
	std::unique_ptr<FTagNode> control (createSkinNode (kTagControl));
	memo->readAttributes ({{"name", "keys"}});
	control->readAttributes ({{"name", "c"}});
	EXPECT_TRUE (memo->isValid ());
	EXPECT_FALSE (control->isValid ());
}

TEST (SkinTagTable, SortedInsertionKeepsEqualNamesInOrder)
{
	FTagNode section (kTagResources);
	const char8* names[] = {"b", "a", "c", "b"};
	FTagNode* firstB = nullptr;
	for (const char8* name : names)
	{
		FTagNode* node = createSkinNode (kTagAnimation);
		node->name = name;
		firstB = firstB ? firstB : node;
		section.insertChild (node);
	}
	EXPECT_EQ (skinChildNames (&section), "a,b,b,c");
	EXPECT_EQ (section.getChild (1), firstB);
	EXPECT_EQ (section.findChildSorted ("b", kTagAnimation), firstB);
	EXPECT_EQ (section.findChildSorted ("d", 0), nullptr);
}

TEST (SkinReader, PlacesElementsInTheirSections)
{
	const std::string skin = R"(<?xml version="1.0"?>
<skin>
 <header><info name="Skin-Name" value="Test"/><include file="sub\more.xml"/></header>
 <resources>
  <bitmapcollection name="icons"><bitmap name="one" path="one.png"/></bitmapcollection>
  <bitmap name="zeta" path="z.png"/><bitmap name="alpha" path="a.png"/>
  <filmstrip name="nostrip" path="s.png"/>
  <mystery><bitmap name="lost" path="l.png"/></mystery>
  <variant condition="no"><bitmap name="hidden" path="h.png"/></variant>
  <variant condition="yes"><bitmap name="shown" path="s.png"/></variant>
 </resources>
 <definitions><define name="gap" value="7"/><define name="hex" value="#1F4"/></definitions>
 <scripts><script name="onLoad">
    first &amp; line
    second</script></scripts>
</skin>
<templates>
 <template name="Main" size="0,0,200,100">
  <view name="a" size="10,20,30,40"/>
  <unknown><view name="gone"/></unknown>
  <variant condition="no"><view name="kept"/></variant>
  <control name="c"/>
 </template>
</templates>
<template name="Loose"/>)";
	FixedConditions conditions;
	SkinReadResult read = readSkinText (skin, &conditions);
	ASSERT_TRUE (read.ok) << read.error << " " << read.line;
	UIDescription& d = *read.description;
	std::string info;
	EXPECT_TRUE (d.getHeaderInfo ("Skin-Name", info));
	EXPECT_EQ (info, "Test");
	std::vector<std::string> includes;
	EXPECT_EQ (d.collectIncludeFiles (includes, false), 1);
	EXPECT_EQ (includes[0], "sub/more.xml");

	EXPECT_EQ (skinChildNames (d.getResources ()), "alpha,icons,shown,zeta");
	EXPECT_EQ (skinChildNames (d.findResource ("icons", kTagBitmapcollection)), "one");
	EXPECT_NE (d.findBitmapNode ("alpha"), nullptr);

	int32 value = 0;
	EXPECT_TRUE (d.getDefine ("gap", value));
	EXPECT_EQ (value, 7);
	EXPECT_TRUE (d.getDefine ("hex", value));
	EXPECT_EQ (value, 0xF4);
	EXPECT_FALSE (d.getDefine ("Main", value));

	ASSERT_EQ (d.getScripts ()->countChildren (), 1);
	EXPECT_EQ (std::string (d.getScripts ()->getChild (0)->getContent ()), "first & line\nsecond");

	FTemplateNode* main = d.findTemplate ("Main");
	ASSERT_NE (main, nullptr);
	EXPECT_NE (d.findTemplate ("Loose"), nullptr);
	EXPECT_EQ (d.findTemplate ("alpha"), nullptr);
	// Unknown elements and controls without a class vanish; a variant stays
	// in a template, to be decided when the template is built.
	EXPECT_EQ (skinChildNames (main), "a,no");
	EXPECT_EQ (main->getChild (1)->getType (), kTagVariant);
	EXPECT_EQ (UIDescription::findViewNode (main, "a")->width, 30);
}

TEST (SkinReader, MisplacedTagsFailWithTheirLine)
{
	struct Case
	{
		const char8* text;
		const char8* line;
	};
	const Case cases[] = {
	    {"<skin>\n<resources>\n<frame/></resources></skin>", "Line 3"},
	    {"<skin><scheme/>\n<comment/></skin>", "Line 2"},
	    {"<resources>\n\n<define name=\"x\"/></resources>", "Line 3"},
	    {"<resources><color name=\"x\"/></resources>", "Line 1"},
	    {"<header><script/></header>", "Line 1"},
	    {"<templates><template name=\"t\"><define/></template></templates>", "Line 1"},
	    {"<view/>", "Line 1"},
	    {"<definitions><variant condition=\"x\"/><color/></definitions>", "Line 1"},
	};
	for (const Case& c : cases)
	{
		SkinReadResult read = readSkinText (c.text);
		EXPECT_FALSE (read.ok) << c.text;
		EXPECT_EQ (read.error, "Unexpected Tag!") << c.text;
		EXPECT_EQ (read.line, c.line) << c.text;
	}
}

// Elements passed over are told as warnings with their lines; the rest of
// the skin is read as without them.
TEST (SkinReader, ElementsPassedOverAreWarnedWithTheirLine)
{
	struct Case
	{
		const char8* text;
		std::vector<std::string> warnings;
	};
	const Case cases[] = {
	    {"<skin><templates><template name=\"t\"><view name=\"v\"/></template></templates></skin>", {}},
	    {"<skin>\n<templates><template name=\"t\">\n<knobby><view name=\"inner\"/></knobby></template></templates></skin>",
	     {"Unknown element \"knobby\" (Line 3)"}},
	    {"<skin><templates><template name=\"t\"><bitmapdisplay name=\"b\"/>\n<fontres/></template></templates></skin>",
	     {"Invalid element \"bitmapdisplay\" (Line 1)", "Unknown element \"fontres\" (Line 2)"}},
	};
	for (const Case& c : cases)
	{
		UIParser parser (c.text, (int32)std::strlen (c.text));
		EXPECT_TRUE (parser.parseSkin (nullptr)) << c.text;
		EXPECT_EQ (parser.getWarnings (), c.warnings) << c.text;
		std::unique_ptr<UIDescription> description (parser.takeDescription (true));
		ASSERT_TRUE (description && description->findTemplate ("t")) << c.text;
		EXPECT_EQ (skinChildNames (description->findTemplate ("t")), c.warnings.empty () ? "v" : "") << c.text;
	}
}

TEST (SkinReader, TwoTextsGiveIndependentTrees)
{
	const std::string skin = "<templates><template name=\"T\"/></templates>";
	SkinReadResult first = readSkinText (skin);
	SkinReadResult second = readSkinText (skin);
	ASSERT_TRUE (first.ok && second.ok);
	EXPECT_NE (first.description->findTemplate ("T"), second.description->findTemplate ("T"));
	first.description->merge (second.description.release ());
	EXPECT_EQ (skinChildNames (first.description->getTemplates ()), "T,T");
}

TEST (SkinValues, StyleWords)
{
	struct Case
	{
		const char8* text;
		uint64 all;
	};
	const Case cases[] = {
	    {"clipfirst", 0x40}, {"clip,clipfirst", 0x60}, {"clip-clipfirst", 0},
	    {"vertical equalsize", 0x102}, {"vertical|equalsize", 0x102}, {"clipfirst clip", 0x40},
	};
	for (const Case& c : cases)
		EXPECT_EQ (parseStyleWords (c.text, SkinWords::kRowColumn), c.all) << c.text;
	EXPECT_EQ (findStyleWord ("equalsize vertical", SkinWords::kRowColumn), 0x2u);
	EXPECT_EQ (findStyleWord (nullptr, SkinWords::kRowColumn), 0u);
}

TEST (SkinValues, NumbersSizesAndRectangles)
{
	struct NumberCase
	{
		const char8* text;
		int32 expected;
	};
	const NumberCase numbers[] = {{"#1F4", 0xF4}, {"#zz", 5}, {"abc", 0}, {"x12y", 12}, {"", 5}, {"-3", -3}};
	for (const NumberCase& c : numbers)
		EXPECT_EQ (parseSkinNumber (c.text, 5), c.expected) << c.text;

	struct SizeCase
	{
		const char8* text;
		bool ok;
		int32 values[4];
	};
	const SizeCase sizes[] = {
	    {"10,20,*,30", true, {10, 20, 2147483647, 30}}, {" 1 , 2 ,3, 4", true, {1, 2, 3, 4}},
	    {"1,2,3", false, {}}, {"0,0,scheme.buttonheight,20", false, {}}, {"1,2,3,4,5", false, {}},
	    {"99999999999,0,0,0", true, {2147483647, 0, 0, 0}},
	};
	for (const SizeCase& c : sizes)
	{
		int32 out[4] = {};
		EXPECT_EQ (parseSkinSize (c.text, out), c.ok) << c.text;
		if (c.ok)
		{
			EXPECT_EQ (std::vector<int32> (out, out + 4), std::vector<int32> (c.values, c.values + 4)) << c.text;
		}
	}
}

TEST (SkinValues, ViewGeometryAndExpressions)
{
	skinSchemeSizeLookup () = [] (const char8* name, int32& size) {
		size = std::strcmp (name, "buttonheight") == 0 ? 22 : std::strcmp (name, "margin") == 0 ? 4 : 0;
		return size != 0;
	};
	const std::string skin = R"(<definitions><define name="gap" value="6"/></definitions>
<template name="Find" size="0,0,400,300">
 <view name="findNext" size="230,10,80,scheme.buttonheight"/>
 <view name="next" size="230,findNext.bottom+5,80,scheme.buttonheight"/>
 <view name="spacing" size="20-scheme.margin,20-scheme.margin,0,0"/>
 <view name="ops" size="2+3*4, 7/2, 0-7/2, 5/0"/>
 <view name="dropped" size="1,,2,3,4"/>
 <view name="neg" size="-5,-scheme.margin,0-5,def.gap"/>
 <view name="ping" size="pong.left,0,1,1"/>
 <view name="pong" size="ping.left,0,1,1"/>
 <view name="self" size="1,2,3,self.left+width"/>
 <view name="wide" size="*,0,*,0"/>
 <view name="huge" size="8+99999999999999999999,0-99999999999999999999,1,1*99999999999999999999*-1"/>
 <view name="rect" rect="5,5,25,15"/>
 <view name="attach" attach="left right" focus="noRemote"/>
 <view name="all" attach="all" focus="none" title="" titleNT="x"/>
</template>)";
	SkinReadResult read = readSkinText (skin);
	ASSERT_TRUE (read.ok) << read.error;
	FTemplateNode* find = read.description->findTemplate ("Find");
	struct Case
	{
		const char8* view;
		int32 left, top, width, height;
	};
	const Case cases[] = {
	    {"findNext", 230, 10, 80, 22}, {"next", 230, 37, 80, 22}, {"spacing", 16, 16, 0, 0},
	    {"ops", 20, 3, -3, 5},         {"dropped", 1, 2, 3, 4},   {"neg", -5, 0, -5, 6},
	    {"ping", 0, 0, 0, 0},          {"pong", 0, 0, 0, 0},      {"self", 1, 2, 3, 0},
	    {"wide", 2147483647, 0, 2147483647, 0}, {"rect", 5, 5, 20, 10},
	    {"huge", 2147483647, -2147483647, 0, 2147483647},
	};
	for (const Case& c : cases)
	{
		FViewNode* view = UIDescription::findViewNode (find, c.view);
		ASSERT_NE (view, nullptr) << c.view;
		EXPECT_EQ (std::vector<int32> ({view->left, view->top, view->width, view->height}),
		           std::vector<int32> ({c.left, c.top, c.width, c.height}))
		    << c.view;
		int32 rect[4];
		view->getRect (rect);
		EXPECT_GE (rect[2], rect[0] < 0 ? INT32_MIN : 0) << "edges saturate: " << c.view;
		// The frame a view takes stays within the coordinates a skin may give.
		for (int32 edge : rect)
			EXPECT_TRUE (edge >= -FViewNode::kMaxCoordinate && edge <= FViewNode::kMaxCoordinate) << c.view;
	}
	EXPECT_FALSE (UIDescription::findViewNode (find, "ping")->sizeExpression.empty ());
	FViewNode* attach = UIDescription::findViewNode (find, "attach");
	EXPECT_EQ (attach->attach, 0x500u);
	EXPECT_EQ (attach->remoteFocus, 1);
	EXPECT_FALSE (attach->noFocus);
	FViewNode* all = UIDescription::findViewNode (find, "all");
	EXPECT_EQ (all->attach, 0xF00u);
	EXPECT_TRUE (all->noFocus);
	EXPECT_EQ (all->title, "");
	EXPECT_FALSE (all->translateTitle);
	EXPECT_EQ (all->getEdge ("middle"), 0);
	skinSchemeSizeLookup () = nullptr;
}
