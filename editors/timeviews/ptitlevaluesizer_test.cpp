#include "editors/timeviews/ptitlevaluesizer.h"

#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/fcontroller.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiwizard.h"
#include "ui/translation/translationregistries.h"
#include "values/ustringvalue.h"
#include "ui/views/ubaseview.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct SizerValues : FController
{
	IPtr<UStringValue> level = adoptPtr (new UStringValue (u"-12 dB"));
	UValue* findValue (const char8* name) override
	{
		return name && std::strcmp (name, "level") == 0 ? level.get () : nullptr;
	}
};

/** A skin whose sizes the sizer reads (margin 4, raster 10, at most 300
 * wide), a value template and a host template with two sizers; the control
 * class registered for the scope. */
struct SizerSkin
{
	uitest::HeadlessScope scope;
	UController controller {1};
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	IPtr<SizerValues> values = adoptPtr (new SizerValues);

	SizerSkin ()
	{
		registerControlClass ("title-value-sizer", &PTitleValueSizer::create);
		const char* skin = R"(<skin><definitions>)"
		                   R"(<define name="titlevalue.item.margin.x" value="4"/>)"
		                   R"(<define name="titlevalue.item.raster" value="10"/>)"
		                   R"(<define name="titlevalue.item.max.w" value="300"/>)"
		                   R"(<define name="infoview.top.h" value="14"/>)"
		                   R"(</definitions><templates>)"
		                   R"(<template name="SizerValue" size="0,0,30,20"><text name="level" size="0,0,30,20"/></template>)"
		                   R"(<template name="SizerHost" size="0,0,600,40">)"
		                   R"(<control class="title-value-sizer" name="level" title="Level" customtemplate="SizerValue" size="0,0,20,22"/>)"
		                   R"(<control class="title-value-sizer" name="level" title="Level" size="0,0,20,22"/>)"
		                   R"(</template></templates></skin>)";
		String error, where;
		EXPECT_TRUE (wizard.loadSkinText (skin, (int32)std::strlen (skin), false, error, where)) << error.text8 ();
	}
	~SizerSkin ()
	{
		unregisterControlClass ("title-value-sizer");
		UIWizard::setCurrent (previous);
	}
	int32 titleWidth (const char16* text) const { return PTitleValueSizer::schemeFont (1).getStringWidth (text); }
	int32 valueWidth (const char16* text) const { return PTitleValueSizer::schemeFont (6).getStringWidth (text); }
};

} // namespace

// The width rules before the maximum: margins by layout, the creation width
// as the floor, the raster rounding up.
TEST (PTitleValueSizer, WidthRules)
{
	using S = PTitleValueSizer;
	const struct
	{
		int32 title, value;
		uint32 style;
		int32 minimum, expected;
	} cases[] = {
	    {5, 6, 0, 0, 30},                 // 5 + 6 + 3 x 4 = 23, raster 10
	    {5, 6, S::kNoRaster, 0, 23},      //
	    {5, 6, S::kVertical, 0, 20},      // max (5, 6) + 2 x 4 = 14
	    {5, 6, S::kVertical | S::kNoRaster, 0, 14},
	    {5, 6, S::kNoRaster, 40, 40},     // never below the creation width
	    {50, 0, 0, 0, 70},                // 62 rounds up
	    {8, 10, 0, 0, 30},                // 30 stays
	};
	for (const auto& c : cases)
		EXPECT_EQ (S::widthFor (c.title, c.value, c.style, c.minimum, 4, 10), c.expected) << c.title << " " << c.style;
	EXPECT_EQ (S::styleOf ("vertical  data-font bogus expand-only"), S::kVertical | S::kDataFont | S::kExpandOnly);
	EXPECT_EQ (S::styleOf ("no-raster"), S::kNoRaster);
	EXPECT_EQ (S::styleOf (nullptr), 0u);
}

// Built from the skin with its value's template: the child is the template,
// the width follows the value both ways (never below the creation width),
// expand-only never shrinks, the maximum caps, and a language change
// measures again. Without a template nothing is made.
TEST (PTitleValueSizer, FollowsItsValueFromTheSkin)
{
	SizerSkin skin;
	IPtr<UBaseView> host = adoptPtr (skin.wizard.createTemplateView ("SizerHost", skin.values.get ()));
	ASSERT_TRUE (host);
	ASSERT_EQ (host->countChildren (), 1) << "a sizer without \"customtemplate\" is not made";
	auto* sizer = FCast<PTitleValueSizer> (host->getFirstChild ());
	ASSERT_NE (sizer, nullptr);
	ASSERT_NE (sizer->getFirstChild (), nullptr);
	EXPECT_EQ (sizer->getMinimumWidth (), 20);

	auto expected = [&] (const char16* value) {
		return std::min (300, PTitleValueSizer::widthFor (skin.titleWidth (u"Level"), skin.valueWidth (value), 0, 20, 4, 10));
	};
	EXPECT_EQ (sizer->getWidth (), expected (u"-12 dB"));
	EXPECT_EQ (sizer->getFirstChild ()->getFrame (), URect (0, 0, sizer->getWidth (), sizer->getHeight ()));

	skin.values->level->setText (u"-12 dB peak held over the last minute");
	sizer->updateFrom (skin.values->level.get (), 1);
	const int32 wide = sizer->getWidth ();
	EXPECT_EQ (wide, expected (u"-12 dB peak held over the last minute"));
	EXPECT_GT (wide, 100);
	skin.values->level->setText (u"0");
	sizer->updateFrom (skin.values->level.get (), 1);
	EXPECT_EQ (sizer->getWidth (), expected (u"0")) << "a shorter value shrinks it";
	EXPECT_GE (sizer->getWidth (), 20);

	skin.values->level->setText (std::u16string (200, u'W').c_str ());
	sizer->updateFrom (skin.values->level.get (), 1);
	EXPECT_EQ (sizer->getWidth (), 300) << "capped by titlevalue.item.max.w";

	auto held = adoptPtr (new PTitleValueSizer (URect (0, 0, 20, 22), u"Level", skin.values->level.get (), nullptr,
	                                            PTitleValueSizer::kExpandOnly));
	const int32 grown = held->getWidth ();
	skin.values->level->setText (u"0");
	held->updateFrom (skin.values->level.get (), 1);
	EXPECT_EQ (held->getWidth (), grown) << "expand-only never shrinks";

	// The language changed: every language dependent measures again.
	sizer->setFrame (URect (0, 0, 20, 22), false);
	LanguageDependents::notifyAll ();
	EXPECT_EQ (sizer->getWidth (), expected (u"0"));
}

// A vertical sizer holds its value's view under the title row.
TEST (PTitleValueSizer, VerticalPutsTheValueUnderTheTitle)
{
	SizerSkin skin;
	auto* child = new UView (URect (0, 0, 30, 16));
	auto sizer = adoptPtr (new PTitleValueSizer (URect (0, 0, 20, 40), u"Level", skin.values->level.get (), child,
	                                             PTitleValueSizer::kVertical));
	EXPECT_EQ (child->getParent (), sizer.get ());
	EXPECT_EQ (sizer->getWidth (), std::min (300, PTitleValueSizer::widthFor (skin.titleWidth (u"Level"),
	                                                                        skin.valueWidth (u"-12 dB"),
	                                                                        PTitleValueSizer::kVertical, 20, 4, 10)));
}
