// Skin texts: read into a description (sections, variants, scripts,
// comments), the deferred rectangle expressions resolved, then looked up the
// way the program does (templates, defines, resources, views by name).
//
// Input: one mode byte (bit 0: keep comments; bit 1: unsorted sections;
// bit 2: variants are decided by a context), then the skin text.
#include "fuzztarget.h"
#include "shippedskin.h"

#include "ui/skins/skinvalues.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiparser.h"
#include "ui/skins/uiwizard.h"

#include <cstring>
#include <memory>
#include <string>

namespace skinreader_fuzz {

// The option word and the scheme size look-up are shared state that outlives the call, so both are
// changed before parsing and put back at the end. There is no early return in between; one added
// there would have to restore both as well.
int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes body = input.rest ();

	const int32 savedOptions = skinOptions ();
	// Bit 1 works in reverse: set, it leaves the sections unsorted. Mode 0 sorts and drops
	// comments, mode 3 keeps comments and does not sort; the other option bits stay as they were.
	skinOptions () = (savedOptions & ~(kSkinKeepComments | kSkinSortedSections)) | ((mode & 1) ? kSkinKeepComments : 0) |
	                 ((mode & 2) ? 0 : kSkinSortedSections);
	auto savedLookup = skinSchemeSizeLookup ();
	// Every scheme name resolves, to its own length: a name of twelve characters gives 12. Sizes
	// thus depend on the input alone, not on a loaded scheme.
	skinSchemeSizeLookup () = [] (const char8* name, int32& out) {
		out = (int32)std::strlen (name);
		return true;
	};

	// A private wizard decides the variants and the conditions (flag "A",
	// variable "[v]" standing for "B"); the application's is left alone.
	UIWizard conditions;
	conditions.defineFlag ("A");
	conditions.pushVariable ("[v]", "B");
	UIParser parser (reinterpret_cast<const char8*> (body.data ()), (int32)body.size ());
	// Without bit 2 the parser gets no context, yet the same wizard still decides the include and
	// variant conditions further down.
	parser.parseSkin ((mode & 4) ? &conditions : nullptr);
	std::unique_ptr<UIDescription> description (parser.takeDescription (true));

	int32 value = 0;
	std::string text;
	for (FTagNode* node : description->getTemplates ()->getChildren ())
	{
		description->findTemplate (node->name.c_str ());
		// The child is looked up again by its name, and children for which no view is found are
		// skipped.
		for (FTagNode* child : node->getChildren ())
			if (FViewNode* view = UIDescription::findViewNode (node, child->name.c_str ()))
			{
				int32 rect[4];
				// The array starts uninitialised, so getRect has to run before the evaluation is
				// handed it. Only a view that kept an expression text, such as one sized from a
				// neighbour's edge, is evaluated.
				view->getRect (rect);
				if (!view->sizeExpression.empty ())
					evaluateRectExpression (view, view->sizeExpression.c_str (), rect, 0);
			}
	}
	for (FTagNode* node : description->getDefinitions ()->getChildren ())
		description->getDefine (node->name.c_str (), value);
	for (FTagNode* node : description->getResources ()->getChildren ())
		description->findResource (node->name.c_str (), node->getType ());
	description->getHeaderInfo ("Skin-Name", text);
	std::vector<std::string> files;
	description->collectIncludeFiles (files, false, [&conditions] (const char8* condition) {
		return conditions.evaluateCondition (condition);
	});
	for (const std::string& file : files)
	{
		std::string resolved;
		UIWizard::resolveSkinFile ("skin", file, resolved);
	}
	// A variant node carries its condition as its name. Only variants directly below a template
	// are reached here.
	for (FTagNode* node : description->getTemplates ()->getChildren ())
		for (FTagNode* child : node->getChildren ())
			if (child->getType () == kTagVariant)
				conditions.evaluateCondition (child->name.c_str ());

	skinSchemeSizeLookup () = savedLookup;
	skinOptions () = savedOptions;
	return 0;
}

// The second text has no skin root and holds the hard rectangles: "next" builds on "findNext",
// while "ping" and "pong" each take their left edge from the other, a cycle the evaluation has to
// end.
const char* const kSkins[] = {
    R"(<?xml version="1.0" encoding="utf-8"?>
<skin>
 <header><info name="Skin-Name" value="Seed"/><include file="../more.xml" condition="A OR [v] AND NOT C"/>
  <translations file="lang\de.xml"/></header>
 <resources>
  <bitmapcollection name="icons"><bitmap name="one" path="one.png"/></bitmapcollection>
  <filmstrip name="strip" path="s.png" framecount="4"/><section name="part" path="p.png" rect="0,0,4,4"/>
  <propertycollection name="props"><property name="a" value="1" condition="X"/></propertycollection>
  <variant condition="AB"><cursor name="hand" path="hand.cur"/></variant>
  <taglist name="tags"><item name="i" title="One"/></taglist>
 </resources>
 <scheme><color name="back" color="#102030"/><font name="f" face="Sans"/></scheme>
 <definitions><define name="gap" value="7"/><define name="hex" value="#1F4"/></definitions>
 <scripts><script name="onLoad">a &lt; b
   c</script></scripts>
</skin>)",
    R"(<templates>
<template name="Find" size="0,0,400,300" style="dialogstyle closebutton" buttons="ok cancel">
 <view name="findNext" size="230,10,80,scheme.buttonheight"/>
 <view name="next" size="230,findNext.bottom+5,80,def.gap*2/0-1"/>
 <view name="ping" size="pong.left,0,1,1"/><view name="pong" size="ping.left,0,1,1"/>
 <variant condition="NOT MAC"><control class="Fader" name="c" size="1,,2,*,4"/></variant>
 <!-- a comment --><unknown><view name="gone"/></unknown>
</template></templates><template name="Loose" rect="1,2,3,4"/>)",
    "<skin>\n<resources>\n<frame/></resources></skin>",
};

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// Modes 0, 3, 4 and 7 switch bits 0 and 1 together, each pair with and without the variant
	// context.
	vdfuzz::addShippedSkinSeeds (seeds, {0, 3, 4, 7});
	for (const char* skin : kSkins)
		for (uint8_t mode : {0, 3, 4, 7})
		{
			vdfuzz::Bytes seed (1, mode);
			// The terminating zero is left out, as the reader is given a length.
			seed.insert (seed.end (), skin, skin + std::strlen (skin));
			seeds.push_back (seed);
		}
}

} // namespace skinreader_fuzz

VD_FUZZ_TARGET (skinreader, skinreader_fuzz::fuzzOne, skinreader_fuzz::writeSeeds)
