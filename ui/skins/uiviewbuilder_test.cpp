// The view builder: templates into view trees through rows, loops,
// variants, sets, mutable parts, controller nodes and the view factory.
#include "ui/skins/uiviewbuilder.h"

#include "core/fobject.h"
#include "objects/cmstring.h"
#include "ui/controllers/fcontroller.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "ui/skins/viewnodes.h"
#include "ui/views/ubaseview.h"
#include "ui/views/urowcolumn.h"
#include "ui/views/uscrollview.h"
#include "ui/views/useparatorview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace skinbuildertest {

// The text is joined as it stands, with no escaping, so the templates handed in must already be
// well-formed markup.
std::string skinOf (const std::string& templates)
{
	return "<skin><templates>" + templates + "</templates></skin>";
}

// A wizard holding the templates of the text.
struct SkinFixture
{
	UIWizard wizard;
	// The result goes into "loaded" instead of being asserted here, because gtest's fatal
	// assertions cannot be used in a constructor. The member's default of false is set before this
	// body runs, so the assignment holds. Error and context are dropped, and a test that depends
	// on the text should assert "loaded" first.
	explicit SkinFixture (const std::string& templates)
	{
		const std::string text = skinOf (templates);
		String error, context;
		loaded = wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context);
	}
	// Takes over the reference that createTemplateView returns, so the view is released with the
	// pointer. A failed build gives an empty pointer, which a test must rule out before it looks
	// at children.
	IPtr<UBaseView> build (const char8* name, IController* controller = nullptr)
	{
		return IPtr<UBaseView>::adopt (wizard.createTemplateView (name, controller));
	}
	bool loaded = false;
};

// A missing attribute and one without text both come back as an empty string. To prove that an
// attribute was not set, ask hasAttribute, as the three-part command check does.
std::string textAttribute (UView* view, const char8* key)
{
	FStringIDAttribute* entry = view->findAttribute (key);
	const char8* text = entry ? entry->getText8 () : nullptr;
	return text ? text : "";
}

std::string tipOf (UView* view)
{
	// The temporary String lives until the end of the return statement, long enough for its
	// characters to be copied into the result.
	return String (view->getTooltipText ()).text8 ();
}

// Lists direct children only, in child order, so an expected list checks count, order and content
// at once. Views nested deeper do not show up.
std::vector<std::string> childTips (UView* view)
{
	std::vector<std::string> tips;
	for (UView* child : view->getChildren ())
		tips.push_back (tipOf (child));
	return tips;
}

// A controller that records what the builder tells it and answers from
// small tables.
class RecordingController : public FController
{
public:
	std::vector<std::string> created;  // names handed to createView
	std::vector<std::string> notified; // templates told through notify
	std::string dropName;               // viewCreated answers null for it
	std::string customName;             // createView makes a view for it
	int32 conditionCalls = 0;
	// Counted from zero: 1 fails the second call. The default of -1 matches no call, since the
	// counter starts at 0.
	int32 failingCall = -1;             // testCondition answers false on this call

	// The counter is compared before it is raised, and it rises on calls that succeed too. The
	// name is ignored, so a condition of any name uses up one call.
	bool testCondition (const char8* name) override { return conditionCalls++ != failingCall; }
	// Here the element is the view's name as a string, while viewCreated and notify receive a skin
	// element that leads to a node. The name is recorded before the decision, so declined views
	// are listed as well. Null declines, and the view is then made in the usual way.
	CmObject* createView (CmObject* element, CmObject*) override
	{
		auto* text = FCast<CmString> (static_cast<FObject*> (element));
		const std::string name = text ? text->text8 () : "";
		created.push_back (name);
		if (!customName.empty () && name == customName)
		{
			// The 7 by 7 frame and the name "custom" mark the view as the controller's own. Its
			// first reference passes to the caller with the return.
			auto* view = new UView (URect (0, 0, 7, 7), u"custom");
			return view;
		}
		return nullptr;
	}
	// Returning the view that came in keeps it; returning null drops it from the tree.
	CmObject* viewCreated (CmObject* view, CmObject* element) override
	{
		FTagNode* node = USkinElement::nodeOf (element);
		// The check for an empty dropName is needed because a node without a name would otherwise
		// equal it, and every unnamed view would be dropped.
		if (node && !dropName.empty () && node->name == dropName)
			return nullptr;
		return view;
	}
	void notify (CmObject*, CmObject* element) override
	{
		if (FTagNode* node = USkinElement::nodeOf (element))
			notified.push_back (node->name);
	}
};

UView* makeRegisteredView (FViewNode* node, IController*)
{
	// Ignores the node, so the fixed frame and name show that this function made the view.
	// Whatever else a test finds on it, such as a size mode, was applied by the builder
	// afterwards.
	return new UView (URect (0, 0, 11, 11), u"registered");
}

// A view class that takes its frame from the node, as the view and control
// classes of the program do.
UView* makeViewAtNodeRect (FViewNode* node, IController*)
{
	int32 r[4] = {};
	node->getRect (r);
	// The array holds edges (left, top, right, bottom), whereas the size attribute is written as
	// left, top, width, height. The sum of position and extent has therefore been formed by the
	// time getRect returns.
	return new UView (URect (r[0], r[1], r[2], r[3]), u"far");
}

// The wizard current while each control of the class "builderTestWizardSpy"
// was made.
std::vector<UIWizard*>& wizardsSeenByCreators ()
{
	// One list for the whole process, created on first use. Entries stay until they are cleared,
	// so a test must empty it before the build it wants to observe.
	static std::vector<UIWizard*> seen;
	return seen;
}

UView* makeWizardSpyControl (FControlNode*, IController*)
{
	wizardsSeenByCreators ().push_back (&UIWizard::current ());
	return new UView (URect (0, 0, 1, 1), u"spy");
}

} // namespace skinbuildertest

using namespace skinbuildertest;

TEST (SkinViewBuilder, FramesLayOutTheirChildrenAndKeepTheirMinimumSize)
{
	SkinFixture skin (R"(<template name="T">
	  <row margin="0" spacing="5" style="horizontal"><view size="0,0,10,10"/><view size="0,0,20,10"/></row>
	  <col margin="2" spacing="0" width="100" attach="all"><view size="0,0,60,10"/></col>
	  <row margin="0" spacing="0" width="100"><view size="0,0,140,10"/></row>
	</template>)");
	ASSERT_TRUE (skin.loaded);
	auto view = skin.build ("T");
	ASSERT_TRUE (view);
	ASSERT_EQ (view->countChildren (), 3);
	auto* row = FCast<URowColumn> (static_cast<FObject*> (view->getChildAt (0)));
	ASSERT_NE (row, nullptr);
	EXPECT_EQ (row->getStyle (), 0x1) << "the direction comes from the tag";
	// 10 + 5 + 20 = 35: two views and one spacing, with no margin.
	EXPECT_EQ (row->getFrame ().getWidth (), 35);
	auto* col = view->getChildAt (1);
	// The content needs 60 plus a margin of 2 on either side, 64 in all, which is below the 100
	// asked for.
	EXPECT_EQ (col->getFrame ().getWidth (), 100) << "narrower content widened to the width";
	// attach="all" sets all four attachment bits; "left" alone is 0x100.
	EXPECT_EQ (col->getSizeMode (), 0xF00u);
	EXPECT_EQ (view->getChildAt (2)->getFrame ().getWidth (), 140) << "wider content keeps its width";
}

TEST (SkinViewBuilder, LoopsRepeatTheirChildrenWithTheVariable)
{
	struct Case
	{
		const char8* attributes;
		std::vector<std::string> tips;
		std::vector<int32> tops;
	};
	// A descending range counts down without a negative step, while a step of zero or less gives
	// no pass at all. With step 2 the values are 1, 3, 5, as 7 lies past the end. In the last case
	// the value after 1073741824 would be 2147483648, which no int32 can hold: a 32-bit counter
	// would overflow there instead of ending the loop.
	const Case cases[] = {
	    {R"(range="1,3" offset="0,20")", {"1", "2", "3"}, {0, 20, 40}},
	    {R"(range="3,1" offset="0,20")", {"3", "2", "1"}, {0, 20, 40}},
	    {R"(range="2,2" offset="0,20")", {"2"}, {0}},
	    {R"(range="1,6" step="2")", {"1", "3", "5"}, {0, 0, 0}},
	    {R"(range="1,3" step="0")", {}, {}},
	    {R"(range="1,3" step="-1")", {}, {}},
	    {R"(range="-2147483648,2147483647" step="1073741824")", {"-2147483648", "-1073741824", "0", "1073741824"},
	     {0, 0, 0, 0}},
	};
	for (const Case& c : cases)
	{
		SkinFixture skin (std::string ("<template name=\"T\"><for variable=\"$i\" ") + c.attributes +
		                  R"(><view size="0,0,10,10" tip="$i"/></for></template>)");
		ASSERT_TRUE (skin.loaded) << c.attributes;
		auto view = skin.build ("T");
		EXPECT_EQ (childTips (view.get ()), c.tips) << c.attributes;
		std::vector<int32> tops;
		for (UView* child : view->getChildren ())
			tops.push_back (child->getFrame ().top);
		EXPECT_EQ (tops, c.tops) << c.attributes;
	}
}

TEST (SkinViewBuilder, ALoopPassWhoseConditionFailsSkipsLeavesAGapOrEnds)
{
	struct Case
	{
		const char8* style;
		std::vector<int32> tops;
	};
	// With the second of three passes failing, "failskip" moves the third up to 20, "failspace"
	// keeps its place at 40, and no style ends the loop after the first view.
	const Case cases[] = {{"failskip", {0, 20}}, {"failspace", {0, 40}}, {"", {0}}};
	for (const Case& c : cases)
	{
		SkinFixture skin (std::string (R"(<template name="T"><for variable="$i" range="1,3" offset="0,20" condition="ok" style=")") +
		                  c.style + R"("><view size="0,0,10,10"/></for></template>)");
		auto controller = IPtr<RecordingController>::adopt (new RecordingController);
		// Relies on the builder asking once for each pass and for nothing else: calls 0, 1 and 2
		// belong to $i = 1, 2 and 3. An extra question would shift the failure to another pass.
		controller->failingCall = 1; // the second pass
		auto view = skin.build ("T", controller.get ());
		std::vector<int32> tops;
		for (UView* child : view->getChildren ())
			tops.push_back (child->getFrame ().top);
		EXPECT_EQ (tops, c.tops) << c.style;
	}
}

TEST (SkinViewBuilder, NestedLoopsStayWithinTheirPassBudget)
{
	SkinFixture skin (R"(<template name="T"><for variable="$a" range="1,1000000"><for variable="$b" range="1,1000000">
	  <view size="0,0,1,1"/></for></for></template>)");
	auto view = skin.build ("T");
	// The ranges multiply to a million million passes. A limit kept for each loop separately would
	// allow the product of the two, so the count shows that nested loops draw on one budget.
	EXPECT_EQ (view->countChildren (), UIWizard::kMaxLoopPasses);
}

TEST (SkinViewBuilder, SetsVariantsAndMutablePartsUndoWhatTheyPush)
{
	// The set's condition is split at the bars and the blanks around each name are trimmed, or
	// neither variant inside would match. The mutable has three variables but one setting, which
	// leaves $y and $z empty.
	SkinFixture skin (R"(<template name="T">
	  <set condition=" A | B "><variant condition="A"><view size="0,0,1,1" tip="inA"/></variant>
	    <variant condition="B"><view size="0,0,1,1" tip="inB"/></variant></set>
	  <variant condition="A"><view size="0,0,1,1" tip="afterA"/></variant>
	  <variant><view size="0,0,1,1" tip="always"/></variant>
	  <mutable variable="$x|$y|$z" setting="one" impose="M"><view size="0,0,1,1" tip="[$x][$y][$z]"/>
	    <variant condition="M"><view size="0,0,1,1" tip="inM"/></variant></mutable>
	  <variant condition="M"><view size="0,0,1,1" tip="afterM"/></variant>
	  <view size="0,0,1,1" tip="$x"/>
	</template>)");
	auto view = skin.build ("T");
	// "afterA" and "afterM" are missing because the flags end with their elements. The last tip
	// stays the literal "$x": outside the mutable the variable is unknown and is not replaced.
	EXPECT_EQ (childTips (view.get ()), (std::vector<std::string>{"inA", "inB", "always", "[one][][]", "inM", "$x"}));
	EXPECT_FALSE (skin.wizard.isFlagDefined ("A"));
	EXPECT_FALSE (skin.wizard.isFlagDefined ("M"));
}

TEST (SkinViewBuilder, ControllersMakeReplaceDropAndHearViews)
{
	SkinFixture skin (R"(<template name="T" data="sub">
	  <view name="mine" size="0,0,1,1"/><view name="dropped" size="0,0,1,1"><view size="0,0,1,1"/></view>
	  <controller name="inner"><view name="deep" size="0,0,1,1"/></controller>
	  <controller name="missing"><view name="lost" size="0,0,1,1"/></controller>
	</template>)");
	auto top = IPtr<RecordingController>::adopt (new RecordingController);
	auto sub = IPtr<RecordingController>::adopt (new RecordingController);
	auto inner = IPtr<RecordingController>::adopt (new RecordingController);
	// The template's data attribute "sub" is looked up on the controller given to the build, and
	// "inner" in turn on "sub". Each controller therefore has to be stored on the one above it
	// under that name.
	top->setObject (static_cast<IController*> (sub.get ()), "sub", false);
	sub->setObject (static_cast<IController*> (inner.get ()), "inner", false);
	sub->customName = "mine";
	sub->dropName = "dropped";
	auto view = skin.build ("T", top.get ());
	// What remains is the custom view and "deep". "dropped" was refused in viewCreated, and "lost"
	// is never built because no controller is found for "missing".
	ASSERT_EQ (view->countChildren (), 2);
	EXPECT_EQ (String (view->getChildAt (0)->getName ()).text8 (), std::string ("custom"));
	// The unnamed view inside "dropped" leaves no entry, and "deep" is offered to the inner
	// controller only.
	EXPECT_EQ (sub->created, (std::vector<std::string>{"mine", "dropped"}));
	EXPECT_EQ (inner->created, (std::vector<std::string>{"deep"}));
	EXPECT_EQ (sub->notified, (std::vector<std::string>{"T"})) << "the template's controller hears the build";
	EXPECT_TRUE (top->created.empty ());
	EXPECT_EQ (view->getController (), static_cast<IController*> (sub.get ()));
}

TEST (SkinViewBuilder, ViewNodesResolveThroughTemplatesClassesAndControlClasses)
{
	registerViewClass ("RegisteredView", makeRegisteredView);
	// "Both" exists as a view class and as a template, so the build has to choose between them.
	registerViewClass ("Both", makeRegisteredView);
	SkinFixture skin (R"(
	  <template name="Both" size="0,0,200,100"><view size="0,0,5,5"/><view size="0,0,5,5"/></template>
	  <template name="Strip" view-style="strippable"><view size="3,4,5,5" tip="only"/></template>
	  <template name="T">
	    <view name="Both"/><view name="Both" size="10,10,50,50"/><view name="RegisteredView" attach="left"/>
	    <view name="Strip"/><view name="none" size="0,0,9,9" title="plain"/>
	    <control class="NotRegistered"><view size="0,0,1,1"/></control>
	    <template name="nested"><view size="0,0,1,1"/></template>
	  </template>)");
	auto view = skin.build ("T");
	// The five view nodes give one child each. The control of an unregistered class and the nested
	// template add nothing, nor do the views inside them.
	ASSERT_EQ (view->countChildren (), 5);
	UView* both = view->getChildAt (0);
	EXPECT_TRUE (both->isTypeOf ("UBaseView")) << "a template wins over a view class of the name";
	EXPECT_EQ (both->getFrame ().getWidth (), 200);
	EXPECT_EQ (both->getFrame ().getHeight (), 100);
	// A size on the referring node replaces the template's own 200 by 100.
	EXPECT_EQ (view->getChildAt (1)->getFrame ().getWidth (), 50);
	EXPECT_EQ (String (view->getChildAt (2)->getName ()).text8 (), std::string ("registered"));
	// The class function never looks at the node, so the builder itself must have applied
	// attach="left".
	EXPECT_EQ (view->getChildAt (2)->getSizeMode (), 0x100u);
	EXPECT_EQ (tipOf (view->getChildAt (3)), "only") << "a strippable template gives its only view";
	// "none" names neither a template nor a class, which leads to a plain view that takes its name
	// from the title.
	EXPECT_EQ (String (view->getChildAt (4)->getName ()).text8 (), std::string ("plain"));
}

TEST (SkinViewBuilder, TemplatesSizedToChildrenAtTheCoordinateLimitStayInRange)
{
	registerViewClass ("FarView", makeViewAtNodeRect);
	// The first view's right edge would be 1040000 + 2147483000 = 2148523000, beyond INT32_MAX, so
	// plain 32-bit addition would overflow. The second does the same on its right edge and starts
	// far below the negative limit at its top.
	SkinFixture skin (R"(<template name="T" size="0,0,50,0">
	    <view name="FarView" size="1040000,1040000,2147483000,2000000"/>
	    <view name="FarView" size="2147483000,-2147483000,2000,2147483647"/>
	  </template>)");
	ASSERT_TRUE (skin.loaded);
	auto view = skin.build ("T");
	ASSERT_TRUE (view);
	ASSERT_EQ (view->countChildren (), 2);
	const int32 limit = FViewNode::kMaxCoordinate;
	for (UView* child : view->getChildren ())
	{
		const URect& frame = child->getFrame ();
		for (int32 edge : {frame.left, frame.top, frame.right, frame.bottom})
			EXPECT_TRUE (edge >= -limit && edge <= limit) << edge;
	}
	// Sized to the far child's edges (the template was 50 wide).
	EXPECT_EQ (view->getFrame ().right, limit);
	EXPECT_EQ (view->getFrame ().bottom, limit);

	// Sizing a view to children placed at the end of the range holds there.
	auto parent = IPtr<UView>::adopt (new UView (URect (0, 0, 100, 30), u"parent"));
	// The child's edges lie exactly on INT32_MAX, so adding even one unit to them while sizing the
	// parent would overflow.
	parent->addView (new UView (URect (INT32_MAX - 10, INT32_MAX - 10, INT32_MAX, INT32_MAX), u"edge"));
	parent->sizeToFit (0, 0);
	EXPECT_EQ (parent->getFrame ().right, INT32_MAX);
	EXPECT_EQ (parent->getFrame ().bottom, INT32_MAX);
}

TEST (SkinViewBuilder, SharedAttributesReachTheView)
{
	// A range of 4,4 runs a single pass; the loop is there only to give $n a value for the
	// command.
	SkinFixture skin (R"(<template name="T"><for variable="$n" range="4,4">
	  <view size="0,0,1,1" command="Edit|Copy$n"/><view size="0,0,1,1" command="A|B|C"/>
	  <view size="0,0,1,1" focus="no"/><view size="0,0,1,1" focus="noRemote"/>
	  <view size="0,0,1,1"><property name="p" value="1"/><property name="q" value="2" condition="NOPE"/></view>
	</for></template>)");
	auto view = skin.build ("T");
	ASSERT_EQ (view->countChildren (), 5);
	// A command of two parts is split at the bar into category and name.
	EXPECT_EQ (textAttribute (view->getChildAt (0), "commandCategory"), "Edit");
	EXPECT_EQ (textAttribute (view->getChildAt (0), "commandName"), "Copy4") << "variables substituted";
	EXPECT_FALSE (view->getChildAt (1)->hasAttribute ("commandCategory")) << "three parts set nothing";
	EXPECT_FALSE (view->getChildAt (2)->wantsFocus ());
	EXPECT_TRUE (view->getChildAt (3)->hasFlag (UView::kFocusExcluded));
	// The properties travel on the view as one list object stored under its own attribute key.
	auto* properties = FCast<USkinPropertyList> (
	    static_cast<FObject*> (view->getChildAt (4)->getObject (USkinPropertyList::kAttribute)));
	ASSERT_NE (properties, nullptr);
	EXPECT_STREQ (properties->getValue ("p"), "1");
	// The flag NOPE is not defined, so the property is left out of the list and its value is null,
	// not empty.
	EXPECT_EQ (properties->getValue ("q"), nullptr);
}

TEST (SkinViewBuilder, ScrollViewsSeparatorsWallpapersAndBackgrounds)
{
	SkinFixture skin (R"(
	  <template name="One"><view size="0,0,300,400"/></template>
	  <template name="Paper"><view size="0,0,1,1" tip="paper"/></template>
	  <template name="T" wallpaper="Paper" background="#FF0000">
	    <scrollview child="One" size="0,0,100,0"/>
	    <scrollview size="0,0,0,50"><view size="0,0,30,10"/><view size="40,0,30,10"/></scrollview>
	    <scrollview/>
	    <separated style="vertical" min-topleft="5"><view size="0,0,10,10"/><view size="0,20,10,10"/><view size="0,40,10,10"/></separated>
	  </template>)");
	auto view = skin.build ("T");
	// One wallpaper, two scroll views, three separated views and two separators. The empty
	// scrollview element makes no view.
	ASSERT_EQ (view->countChildren (), 8);
	// Child 0 is the view built from the "Paper" template; the view with the tip sits inside it.
	ASSERT_EQ (view->getChildAt (0)->countChildren (), 1);
	EXPECT_EQ (tipOf (view->getChildAt (0)->getChildAt (0)), "paper") << "the wallpaper lies behind everything";
	EXPECT_EQ (view->getChildAt (0)->getSizeMode (), 0xF00u);
	auto* single = FCast<UScrollView> (static_cast<FObject*> (view->getChildAt (1)));
	ASSERT_NE (single, nullptr);
	EXPECT_EQ (single->getFrame ().getHeight (), 400) << "a missing extent is the content's";
	// The width of 0 is filled in from the content, which reaches from 0 to 40 + 30 = 70.
	EXPECT_EQ (view->getChildAt (2)->getFrame ().getWidth (), 70) << "two views scroll in a container around them";
	int32 separators = 0;
	for (UView* child : view->getChildren ())
		if (auto* divider = FCast<USeparatorView> (static_cast<FObject*> (child)))
		{
			separators++;
			EXPECT_EQ (divider->getMinTopLeft (), 5);
			// "vertical": between views one above the other, on their gap.
			EXPECT_TRUE (divider->isVertical ());
			// The views cover 0 to 10, 20 to 30 and 40 to 50, leaving gaps at 10 and 30, each 10
			// high.
			EXPECT_EQ (divider->getFrame ().getHeight (), 10);
			EXPECT_EQ (divider->getFrame ().top, divider->getTopLeft (0)->getFrame ().bottom);
		}
	EXPECT_EQ (separators, 2);
	EXPECT_TRUE (view->getChildAt (6)->isTypeOf ("USeparatorView")) << "separators come after the three views";
	EXPECT_TRUE (view->hasBaseFlag (UBaseView::kHasBackground));
	// A colour written without alpha comes out opaque.
	EXPECT_EQ (view->getBackground ()->getColor ().getARGB (), 0xFFFF0000u);
}

TEST (SkinViewBuilder, ATemplateThatNamesItselfEnds)
{
	// The template refers to itself by each of three routes: a view's name, a mutable's child and
	// a scroll view's child. Each needs a bound, or the build would recurse without end.
	SkinFixture skin (R"(<template name="Loop"><view name="Loop"/><mutable child="Loop"/><scrollview child="Loop"/></template>)");
	auto view = skin.build ("Loop");
	ASSERT_TRUE (view);
	EXPECT_GT (view->countChildren (), 0);
}

TEST (SkinViewBuilder, TemplateSchemeIsCurrentOnlyWhileBuilt)
{
	auto scheme = IPtr<UScheme>::adopt (new UScheme);
	registerScheme ("builderTestScheme", scheme.get ());
	UScheme* before = UScheme::getOverride ();
	// Reads the scheme override inside notify, which the builder calls while the template is still
	// being built. After the build it would be too late to see it.
	struct SchemeSpy : RecordingController
	{
		UScheme* seen = nullptr;
		void notify (CmObject*, CmObject*) override { seen = UScheme::getOverride (); }
	};
	SkinFixture skin (R"(<template name="T" scheme="builderTestScheme"><view size="0,0,1,1"/></template>)");
	auto spy = IPtr<SchemeSpy>::adopt (new SchemeSpy);
	auto view = skin.build ("T", spy.get ());
	EXPECT_EQ (spy->seen, scheme.get ());
	EXPECT_EQ (UScheme::getOverride (), before);
	// The view holds the scheme itself, so it keeps it once the override is gone.
	EXPECT_EQ (view->getScheme (), scheme.get ());
}

TEST (SkinViewBuilder, TheBuildingWizardIsCurrentWhileItBuilds)
{
	// Creators look the skin up through the current wizard: a wizard that
	// builds must be the one they find, whatever was current before (another
	// wizard, or none), and the setting comes back after the build.
	registerControlClass ("builderTestWizardSpy", makeWizardSpyControl);
	SkinFixture skin (R"(
	  <template name="Inner"><control class="builderTestWizardSpy" size="0,0,1,1"/></template>
	  <template name="T"><view name="Inner"/><control class="builderTestWizardSpy" size="0,0,1,1"/></template>)");
	ASSERT_TRUE (skin.loaded);
	UIWizard other;
	// setCurrent returns the setting it replaces, null included, which is kept here to be put back
	// at the end.
	UIWizard* const before = UIWizard::setCurrent (nullptr);
	// The cast gives both entries the same type; with a bare nullptr the list's type could not be
	// deduced.
	for (UIWizard* set : {&other, static_cast<UIWizard*> (nullptr)})
	{
		UIWizard::setCurrent (set);
		wizardsSeenByCreators ().clear ();
		auto view = skin.build ("T");
		ASSERT_TRUE (view);
		// The second entry matters most: finishing the nested template must not put the earlier
		// setting back while the outer one is still building.
		EXPECT_EQ (wizardsSeenByCreators (), (std::vector<UIWizard*> {&skin.wizard, &skin.wizard}))
		    << "in the nested template and after it";
		// setCurrent serves as the query here, since current() returns a reference and could not
		// report that none is set.
		EXPECT_EQ (UIWizard::setCurrent (nullptr), set) << "the previous setting is back";
	}
	UIWizard::setCurrent (before);
}
