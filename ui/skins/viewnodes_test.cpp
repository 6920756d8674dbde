// View, frame, control, text and image nodes: what each reads from its
// element.
#include "ui/skins/controlnodes.h"

#include "ui/skins/columnnodes.h"

#include "ui/app/uknobmode.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiparser.h"
#include "ui/skins/viewnodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace skinnodetest {

// The first child of a template holding the element; null when the reader
// dropped it.
struct ReadElement
{
	std::unique_ptr<UIDescription> description;
	FTagNode* node = nullptr;
	explicit ReadElement (const std::string& element)
	{
		const std::string text = "<skin><templates><template name=\"T\">" + element + "</template></templates></skin>";
		UIParser parser (text.c_str (), (int32)text.size ());
		parser.parseSkin (nullptr);
		description.reset (parser.takeDescription (true));
		if (FTemplateNode* found = description ? description->findTemplate ("T") : nullptr)
			node = found->getChild (0);
	}
	template <class Node>
	Node& as ()
	{
		return *static_cast<Node*> (node);
	}
};

} // namespace skinnodetest

using namespace skinnodetest;

TEST (SkinViewNodes, ReadTheirAttributes)
{
	struct Case
	{
		const char8* element;
		std::function<void (ReadElement&)> check;
	};
	const Case cases[] = {
	    {R"(<row style="horizontal clip" attach="all" title="" titleNT="x"/>)",
	     [] (ReadElement& r) {
		     auto& n = r.as<FFrameNode> ();
		     EXPECT_EQ (n.style, 0x20u);
		     EXPECT_EQ (n.getDirection (), 0x1u);
		     EXPECT_EQ (n.attach, 0xF00u);
		     EXPECT_EQ (n.title, "") << "an empty title wins over titleNT";
	     }},
	    {R"(<rowcol style="vertical" rowheight="12" colwidth="30" spacing="2,2,4,4"/>)",
	     [] (ReadElement& r) {
		     auto& n = r.as<FRowColumnNode> ();
		     EXPECT_EQ (n.itemSize, 12);
		     EXPECT_EQ (n.spacing[2], 4);
		     EXPECT_TRUE (n.spacingExpression.empty ());
	     }},
	    {R"(<rowcol spacing="def.nothing,2,4,4"/>)",
	     [] (ReadElement& r) { EXPECT_TRUE (r.as<FRowColumnNode> ().spacingExpression.empty ()) << "resolved away"; }},
	    {R"(<align style="nothing"/>)", [] (ReadElement& r) { EXPECT_EQ (r.as<FAlignViewNode> ().style, 3u); }},
	    {R"(<multipane/>)", [] (ReadElement& r) { EXPECT_EQ (r.as<FMultiPaneNode> ().style, 0u); }},
	    {R"(<multipane style="tabsTop hideFrame"/>)", [] (ReadElement& r) { EXPECT_EQ (r.as<FMultiPaneNode> ().style, 9u); }},
	    {R"(<decor style="groupframe"/>)", [] (ReadElement& r) { EXPECT_EQ (r.as<FFrameDecorNode> ().kind, 3); }},
	    {R"(<decor style="separator framerect"/>)", [] (ReadElement& r) { EXPECT_EQ (r.as<FFrameDecorNode> ().kind, -3); }},
	    {R"(<extensible base="b" extension="e" style="left separator"/>)",
	     [] (ReadElement& r) { EXPECT_EQ (r.as<FExtensibleViewNode> ().style, 0x21u); }},
	    {R"(<extensible base="b" extension="e" style="right top"/>)",
	     [] (ReadElement& r) { EXPECT_EQ (r.as<FExtensibleViewNode> ().style, 0x40u); }},
	    {R"(<extensible extension="e" style="left"/>)", [] (ReadElement& r) { EXPECT_EQ (r.node, nullptr); }},
	    {R"(<render/>)", [] (ReadElement& r) { EXPECT_EQ (r.node, nullptr); }},
	    {R"(<render template="x"/>)", [] (ReadElement& r) { EXPECT_EQ (r.as<FRenderedViewNode> ().scale, 100); }},
	    {R"(<switch/>)", [] (ReadElement& r) { EXPECT_EQ (r.as<FSwitchNode> ().style, 1u); }},
	    {R"(<switch style="menu rollover" onMousedown="script:x"/>)",
	     [] (ReadElement& r) {
		     EXPECT_EQ (r.as<FSwitchNode> ().style, 0x406u);
		     EXPECT_EQ (r.as<FSwitchNode> ().events[2], "script:x");
	     }},
	    {R"(<switch style="onoff repeat"/>)", [] (ReadElement& r) { EXPECT_EQ (r.as<FSwitchNode> ().style, 1u); }},
	    {R"(<button style="default"/>)", [] (ReadElement& r) { EXPECT_EQ (r.as<FButtonNode> ().isDefault, 1); }},
	    {R"(<button style="notdefault"/>)", [] (ReadElement& r) { EXPECT_EQ (r.as<FButtonNode> ().isDefault, 0); }},
	    {R"(<knob bitmap="b" handle="h" offset="1,2"/>)",
	     [] (ReadElement& r) {
		     EXPECT_EQ (r.as<FKnobNode> ().handle, "");
		     EXPECT_EQ (r.as<FKnobNode> ().offset[0], 0);
	     }},
	    {R"(<rangeslider style="jump vertical"/>)", [] (ReadElement& r) { EXPECT_EQ (r.as<FRangeSliderNode> ().style, 0x9u); }},
	    {R"(<radiogroup style="vertical respectValue" rowheight="9"/>)",
	     [] (ReadElement& r) {
		     EXPECT_EQ (r.as<FRadioGroupNode> ().style, 0x80002u);
		     EXPECT_EQ (r.as<FRadioGroupNode> ().itemSize, 9);
	     }},
	    {R"(<checkbox style="cross push"/>)", [] (ReadElement& r) { EXPECT_EQ (r.as<FCheckBoxNode> ().style, 0x9u); }},
	    {R"(<optmenu/>)", [] (ReadElement& r) { EXPECT_EQ (r.as<FOptionMenuNode> ().justification, 1u); }},
	    {R"(<optmenu just="center" popup-size="0,20,100,200"/>)",
	     [] (ReadElement& r) {
		     EXPECT_EQ (r.as<FOptionMenuNode> ().justification, 0u);
		     EXPECT_EQ (r.as<FOptionMenuNode> ().popupRect[3], 220);
	     }},
	    {R"(<text/>)", [] (ReadElement& r) { EXPECT_EQ (r.as<FTextDisplayNode> ().justification, 0u); }},
	    {R"(<label just="middle"/>)", [] (ReadElement& r) { EXPECT_EQ (r.as<FLabelNode> ().justification, 1u); }},
	    {R"(<textview style="edit"/>)", [] (ReadElement& r) { EXPECT_EQ (r.as<FTextViewNode> ().style, 0x1001u); }},
	    {R"(<textview style="edit" just="center"/>)", [] (ReadElement& r) { EXPECT_EQ (r.as<FTextViewNode> ().style, 0x1000u); }},
	    {R"(<listbox style="vscroll extLastCol"/>)",
	     [] (ReadElement& r) { EXPECT_EQ (r.as<FListBoxNode> ().style, 0x400000002ull); }},
	    {R"(<scrolldisplay/>)", [] (ReadElement& r) { EXPECT_EQ (r.as<FScrollDisplayNode> ().rate, 0); }},
	    {R"(<bitmaptext style="rotate-90 border"/>)",
	     [] (ReadElement& r) { EXPECT_EQ (r.as<FBitmapTextDisplayNode> ().style, 0x80001u); }},
	    {R"(<a/>)", [] (ReadElement& r) { EXPECT_EQ (r.node, nullptr); }},
	    {R"(<image style="animate" collection="c"/>)", [] (ReadElement& r) { EXPECT_EQ (r.as<FImageNode> ().style, 0x28u); }},
	    {R"(<image/>)", [] (ReadElement& r) { EXPECT_EQ (r.node, nullptr); }},
	    {R"(<texture bitmap="b" align="ancestor3" alpha="#80"/>)",
	     [] (ReadElement& r) {
		     EXPECT_EQ (r.as<FTextureNode> ().alignment, 3u);
		     EXPECT_EQ (r.as<FTextureNode> ().alpha, 128);
	     }},
	    {R"(<bitmapscale/>)", [] (ReadElement& r) { EXPECT_EQ (r.as<FBitmapScaleNode> ().segmentSize, 1); }},
	    {R"(<dragpad source="s" margins="1,2,3"/>)", [] (ReadElement& r) { EXPECT_EQ (r.as<FDragPadNode> ().margins[0], 0); }},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.element);
		ReadElement read (c.element);
		if (read.node || std::string (c.element).find ("<a/>") != std::string::npos ||
		    std::string (c.element).find ("<image/>") != std::string::npos ||
		    std::string (c.element).find ("<render/>") != std::string::npos ||
		    std::string (c.element).find ("<extensible extension") != std::string::npos)
			c.check (read);
		else
			ADD_FAILURE () << "not read";
	}
}

TEST (SkinViewNodes, AKnobSetsTheApplicationKnobModeWhenRead)
{
	const int16 saved = knobMode ();
	const struct
	{
		const char8* mode;
		int16 expected;
	} cases[] = {{"relativ-circular", 1}, {"linear", 2}, {"circular", 0}, {"spiral", 0}};
	for (const auto& c : cases)
	{
		knobMode () = 7;
		ReadElement read (std::string ("<knob knobmode=\"") + c.mode + "\"/>");
		EXPECT_EQ (knobMode (), c.expected) << c.mode;
	}
	knobMode () = 7;
	ReadElement unchanged ("<knob/>");
	EXPECT_EQ (knobMode (), 7) << "no knobmode leaves the setting";
	knobMode () = saved;
}

TEST (SkinViewNodes, ColumnsCustomItemsAndAnimationsReadTheirAttributes)
{
	const std::string text = R"(<skin><resources><animation name="a" bitmap="strip" mode="repeat backward"/>
	  <customsettings name="cs" style="grouping vertical" titleNT="Raw" category="c">
	    <customitem name="i1" group="3" style="variant|hidden" shortcut="Ctrl+S"/><customitem name="i2" group="abc"/></customsettings>
	</resources><templates><template name="T"><matrix><columns style="move sort" autosave="cols">
	  <column name="c1" just="center" width="40"/><column name="c2"/><column name="c3" just="right|wordwrap"/>
	  <column name="c4" just="nothing" style="bitmap|edit" bitmap="pic" data="old" disable="size"/>
	</columns></matrix></template></templates></skin>)";
	UIParser parser (text.c_str (), (int32)text.size ());
	ASSERT_TRUE (parser.parseSkin (nullptr));
	std::unique_ptr<UIDescription> skin (parser.takeDescription (true));
	auto* animation = static_cast<FAnimationNode*> (skin->findResource ("a", kTagAnimation));
	ASSERT_NE (animation, nullptr);
	EXPECT_EQ (animation->mode, 0x21);
	EXPECT_STREQ (getXmlAttribute (animation->attributes, "bitmap"), "strip");

	auto* settings = static_cast<FCustomSettingsNode*> (skin->findResource ("cs", kTagCustomsettings));
	ASSERT_NE (settings, nullptr);
	EXPECT_EQ (settings->style, 0x21u);
	EXPECT_FALSE (settings->translateTitle);
	auto* first = static_cast<FCustomItemNode*> (settings->getChild (0));
	EXPECT_EQ (first->getGroupNumber (), 3);
	EXPECT_EQ (first->style, 0xAu);
	EXPECT_FALSE (first->shortcut.isEmpty ());
	EXPECT_EQ (static_cast<FCustomItemNode*> (settings->getChild (1))->getGroupNumber (), 0);

	FTagNode* matrix = skin->findTemplate ("T")->getChild (0);
	auto* columns = static_cast<FColumnListNode*> (matrix->getChild (0));
	EXPECT_EQ (columns->style, 0x9u);
	EXPECT_EQ (columns->autosave, "cols");
	const struct
	{
		int32 justification;
		uint32 style;
	} expected[] = {{0, 0}, {1, 0}, {0x42, 0}, {1, 0x10010}};
	for (int32 i = 0; i < 4; i++)
	{
		auto* column = static_cast<FColumnNode*> (columns->getChild (i));
		EXPECT_EQ (column->justification, expected[i].justification) << i;
		EXPECT_EQ (column->style, expected[i].style) << i;
	}
	auto* bitmapColumn = static_cast<FColumnNode*> (columns->getChild (3));
	EXPECT_EQ (bitmapColumn->data, "pic") << "a bitmap column keeps its bitmap as data";
	EXPECT_EQ (bitmapColumn->disabled, 0x2u);
	EXPECT_EQ (static_cast<FColumnNode*> (columns->getChild (0))->width, 40);
}
