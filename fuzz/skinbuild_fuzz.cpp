// Skin templates built into views: a fuzzed skin text read into a private
// wizard, then every template built by the view builder (with a controller
// or without), the views walked and released. Loops, nested templates,
// variables, flags and controllers come from the skin: the builder must end
// and leave the wizard's flags and variables and the scheme override as it
// found them.
//
// Input: one mode byte (bit 0: build with a controller that has a
// sub-controller "sub"; bit 1: extended tooltips), then the skin text.
#include "fuzztarget.h"
#include "shippedskin.h"

#include "core/iptr.h"

#include "ui/controllers/fcontroller.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uguivalues.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"

#include <cstring>
#include <string>
#include <vector>

namespace skinbuild_fuzz {

// Visits the whole tree below a view, depth first, so that every child the builder attached is
// reached through its parent at least once. The view itself counts as one: a view with two
// childless children gives 3. The view must not be null, and no reference is taken, so the caller
// has to keep the root alive during the walk. The recursion goes as deep as the views are nested.
int32 countViews (UView* view)
{
	int32 count = 1;
	for (UView* child : view->getChildren ())
		count += countViews (child);
	return count;
}

// Whatever happens to the text, the end of the function is reached by the same path: a failed load
// skips the builds but not the clean-up, so the state shared between runs is put back for every
// input. The wizard is local and lives until the return, longer than the views and controllers of
// the inner block.
int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes body = input.rest ();

	// The tooltip setting belongs to the class and not to one wizard, so it would leak from one
	// input into the next. It is saved here, set before the load so that loading and building run
	// under the same value, and written back at the end.
	const bool savedTooltips = UIWizard::extendedTooltips ();
	UIWizard::extendedTooltips () = (mode & 2) != 0;
	// Taken before the wizard exists, so that the comparison after the builds covers the load as
	// well. The pointer itself is compared, not what the scheme contains.
	UScheme* overrideBefore = UScheme::getOverride ();

	UIWizard wizard;
	// Serves two ends: the loop in the first seed skin has the condition "A", and the check after
	// the builds expects the flag to be still defined. It has to be set before the load, and the
	// name must stay the same in all three places.
	wizard.defineFlag ("A");
	String error, context;
	// The text has no terminating zero, so its size goes along. The error and its context are
	// received but not looked at, since a skin that is refused is an ordinary outcome here.
	if (wizard.loadSkinText (reinterpret_cast<const char8*> (body.data ()), (int32)body.size (), false, error, context))
	{
		// Declared outside the loop over the templates, so both controllers outlive each view
		// built with them and one pair serves all templates. With mode bit 0 clear both stay null
		// and the builder is handed a null controller.
		IPtr<FController> controller, sub;
		if (mode & 1)
		{
			controller = IPtr<FController>::adopt (new FController);
			sub = IPtr<FController>::adopt (new FController);
			// The name is the one the first seed skin asks for, in data="sub" on a template and in
			// its controller element; under another name those lookups would not meet this object.
			controller->setObject (static_cast<IController*> (sub.get ()), "sub", false);
		}
		// The names are copied before the first build, so the loop below does not walk the
		// description's node list while the builder is at work. The first seed skin gives four:
		// Strip, Mixer, Paper and Self. Two templates of one name give two entries and thus two
		// builds by that name.
		std::vector<std::string> names;
		for (FTagNode* node : wizard.getDescription ()->getTemplates ()->getChildren ())
			names.push_back (node->name);
		for (const std::string& name : names)
		{
			// The view is owned by this turn of the loop and released at its end, before the next
			// template is built. A null result is allowed and just skips the walk.
			auto view = IPtr<UBaseView>::adopt (wizard.createTemplateView (name.c_str (), controller.get ()));
			if (view)
				countViews (view.get ());
		}
		// Runs once, after all templates were built and their views released, so a trap tells that
		// some build of this skin left a change but not which one.
		if (!wizard.isFlagDefined ("A") || UScheme::getOverride () != overrideBefore)
			__builtin_trap (); // a build left the wizard or the scheme changed
	}
	// These values are held outside the wizard, and a skin can define some with global scope, as
	// the first seed skin does; without this call they would still be there for the next input. It
	// comes after the inner block, when the views and controllers held there have been let go.
	UGuiValues::releaseAll ();
	UIWizard::extendedTooltips () = savedTooltips;
	return 0;
}

// Each text is loaded into a wizard of its own, so names do not carry over: the template Paper
// exists in the first skin, while the third and fourth name a Paper they do not define. Strip uses
// $i, which the loop in Mixer sets, and is also built alone, without that loop. Self and Every
// refer to themselves, so the builder has to stop the nesting. A text ends at its first closing
// parenthesis followed by a double quote, so that pair must not occur inside one.
const char* const kSkins[] = {
    R"(<skin><templates>
<template name="Strip" view-style="strippable"><view name="fader" size="0,0,20,100" tip="$i" command="Mix|Fader$i"/></template>
<template name="Mixer" wallpaper="Paper" background="#202020" data="sub">
 <row margin="2" spacing="4"><for variable="$i" range="1,8" offset="0,0" condition="A" style="failskip"><view name="Strip"/></for></row>
 <col width="100"><set condition="B|C"><variant condition="B"><view size="0,0,10,10" focus="no"/></variant></set></col>
 <mutable variable="$m|$n" setting="x" impose="M" child="Strip"/>
 <controller name="sub"><view size="0,0,5,5"><property name="p" value="1"/></view></controller>
 <scrollview child="Strip" size="0,0,50,0" style="vscroll"/>
 <separated style="vertical"><view size="0,0,10,10"/><view size="20,0,10,10"/></separated>
 <valuedefine name="v" type="int" min="0" max="10" scope="global"/>
 <control class="Missing"><view size="0,0,1,1"/></control>
</template>
<template name="Paper"><view size="0,0,1,1"/></template>
<template name="Self"><view name="Self"/><for variable="$a" range="1,9" step="0"><view/></for></template>
</templates></skin>)",
    R"(<skin><templates>
<template name="Controls">
 <switch name="s" title="Go" style="push"/><switch name="s" style="onoff rollover" blink="s" rate="0"/>
 <switch name="s" icon="none" onMouseover="blend" onMouseout="rotate" onMousedown="script:x" onMouseup="inline:1"/>
 <checkbox name="c" title="C" style="cross radio push usefont" title-value="c"/><checkbox name="c" bitmap="none"/>
 <radiogroup name="r" style="vertical" spacing="1,2,3,4"><radiobutton title="A"/><variant condition="Z"><bitmapradiobutton/></variant></radiogroup>
 <radiogroup name="r"><row><radiobutton title="B"/></row></radiogroup>
 <rowcol title="R" spacing="1,1,1,1"><helpbutton title="H" locator="l"/></rowcol><rack name="k"><decor bgcolor="#FF0000" title="D"/></rack>
 <image bitmap="none" margins="1,1,1,1"/><sizehandle/>
</template>
</templates></skin>)",
    R"(<skin><templates>
<template name="Sliders">
 <slider name="v" style="vertical-small ramp lightstripauto" handlesize="-4" size="0,0,0,0"/>
 <slider name="v" style="horizontal popup multi-handle" bitmap="none" rotary-multiplier="-3" handle="none"/>
 <updownbox name="v" style="updown leftright up transparent repeat"/><updownbox size="0,0,1,1" style="right"/>
 <knob name="v" style="alphaDial invert rotate-handle showvalue" knobmode="linear" background="none" offset="3,3"/>
 <knob name="v" bitmap="none" size="0,0,0,0"/><knob name="v" style="popup-slider nodraw sizable" size="0,0,1,40"/>
 <ringknob name="v" nameleft="v" nameright="w" namealt="v" innersize="-7" ringcolor="v" backcolor="#00FF00"
  reversecolor="nocolor" style="rollover centered sizable no-background" size="0,0,0,30"/>
 <ringknob name="v" innersize="100000" size="0,0,3,3"/>
 <valuebox name="v" title="T" style="horiz-valuebar bilinear led border popup-verti-slider alt-popup-horiz-slider"/>
 <valuebox name="v" style="no-updown close-after-change" displaywidth="-9" size="0,0,2,2"/>
 <rationalbox name="v" style="led border" just="right"/><rationalbox size="0,0,1,1"/>
 <slider name="v" style="horizontal split-centered showvalue lightstriphandle" background="Paper" handle="Paper" stripcolor="x"/>
 <slider name="v" style="vertical tiled segments scale multi-handle" background="Paper" size="0,0,0,0" color-value="v"/>
 <rangeslider name="v" name2="w" style="vertical no-reverse jump respectwidth respectheight" background="Paper"/>
 <rangeslider size="0,0,1,0" style="horizontal relative"/>
 <optmenu name="v" title="O" style="border led rollover hidefirst popupselect usemousecoords" popup-size="-5,-5,0,100000"/>
 <optmenu name="v" style="commandmenu invisible nodropdown menubreak popuptree" displaywidth="-3" size="0,0,1,1"/>
 <opttoggle name="v" style="decrement led"/><opttoggle size="0,0,0,0"/>
 <progressbar name="v" style="border nodigits animated" size="0,0,1,1"/><progressbar style="border"/>
 <scrolldisplay name="v" style="scroll-on-hover only-if-hidden" modeval="w" step="-3" distance="-100000" rate="-1"/>
 <scrolldisplay style="nodrag clickthrough" bitmapfont="none" size="0,0,0,0" step="2147483647" rate="1"/>
 <textview name="v" title="A long title" style="edit fit-string auto-size" just="right" maxwidth="-5" size="0,0,0,0"/>
 <textview title="" style="auto-size" maxwidth="2147483647"/>
 <texteditor name="v" style="border wordwrap sync-on-detach sync-on-focus" bgcolor="#zz" size="0,0,1,1"/><texteditor bgcolor="#FF00FF"/>
 <control class="colorcell" name="v" style="border outline selection dblclick clickthrough hide-inactive" radius="-4" size="0,0,0,0"/>
 <control class="colorcell" radius="2147483647"/>
</template>
</templates></skin>)",
    // The level meters, strip controls and time displays with offsets of
    // one number, none, huge ones and sizes of nothing.
    R"(<skin><templates><template name="Meters" size="0,0,200,100">
 <control class="KpxMeter" name="v" bitmap="Paper" background="Paper" offset="5," size="0,0,20,100"/>
 <control class="KpxMeterSmall" name="v" offset=",7" size="0,0,0,0"/>
 <control class="KpxMeterSimple" name="v" bitmap="Paper" offset="-99999999999,99999999999" size="0,0,1,1"/>
 <control class="KpxChannelMeter" name="v" offset="x,y"/>
 <control class="KpxChannelMeterSmall" name="v" background="none" size="0,0,2147483647,2147483647"/>
 <control class="KpxChannelMeterQMR" name="v" dependency="w" size="0,0,3,3"/>
 <control class="KpxStudioFaderControl" name="v" bitmap="Paper" style="horizontal" offset="3,4"/>
 <control class="KpxInputGain" name="v" handle="Paper" background="Paper" offset="1"/>
 <control class="KpxSoloControl" name="v" bitmap="Paper"/>
 <control class="TimeControl" name="v" style="display-only close-window no-title" displaywidth="-2147483648" size="0,0,0,0"/>
 <control class="TimeControl" name="" displaywidth="x"/>
</template></templates></skin>)",
    // One element of every view tag, with counts, scales and rates of 0 or
    // less, clips outside their image and resources that are not there.
    R"(<skin><resources><propertycollection name="fonts"><property name="fontNormal" value="none"/></propertycollection>
<bitmapcollection name="parts"/></resources>
<windowcomposer name="w"><item location="center" template="Inner"/><item location="left top inner" style="optional default-show sizable" template="Inner"/>
<item location="right" style="optional" exclusive="x" template="Missing"/><item template="Inner"/></windowcomposer><templates>
<template name="Inner" size="0,0,40,20"><view size="0,0,40,20"/></template>
<template name="Every" size="0,0,300,300">
 <view name="Inner" data="sub"/><align name="g" group="x"/><alternative name="v"><view/></alternative><button name="v" title="B"/>
 <helpbutton/><switch name="v"/><checkbox name="v"/><radiobutton/><radiogroup name="v"/><scrollbar name="v" bitmaps="parts"/>
 <scrollbar style="vertical"/><slider name="v"/><rangeslider/><knob/><ringknob/><text name="v" just="right"/><edit name="v"/>
 <valuebox/><rationalbox/><updownbox/><optmenu/><opttoggle/><bitmaptext name="v" bitmapfont="none" style="rotate-90"/>
 <image collection="none"/><label title="L"/><textview title="T"/><expandable base="Inner" expandtemplate="Inner"/>
 <rowcol><view/></rowcol><rack/><bitmapscale segmentsize="-3" maximum="m"/><bitmapscale bitmap="x" background="y" segmentsize="0"/>
 <bitmapdisplay bitmap="none"/><decor/><multipane tabwidth="-1"/><listbox name="v"/><bitmapradiobutton/><progressbar/>
 <graphics script="none"/><a href="https://example.org/" title="%url"/><customview name="c"/><scrolldisplay rate="0" step="0"/>
 <texteditor/><pathselector/><matrix name="v"><columns><column width="-1"/></columns></matrix><extensible base="Inner"/>
 <sizehandle/><hoverpad/><dependentcontentview name="v" template="Inner"/><popupoverlaygadget template="Inner"/>
 <popupoverlaygadget template="Missing" maskcolor="#80FF0000" icon="none" bitmap="none"/>
 <keycommandmemo/><texture bitmap="none" style="tiled"/><render template="Inner" scale="0"/>
 <render template="Inner" scale="-100" clip="-5,-5,2147483647,2147483647"/><render template="Inner" scale="100000" size="0,0,1,1"/>
 <render template="Every"/><render template="Missing"/><dragpad/><dragpad name="v" source=" | a||b " target="a" color="#zz" margins="-5,-5,900,900" style="framed filled ignore-touching"/><bitmaptextswitch title="T" fontNames="fonts" margin="-9"/>
 <windowcomposerview name="w"/><exchangeable templatelist="none"><item name="Inner"/></exchangeable><viewlist/>
</template></templates></skin>)",
};

// The shipped files come first, two seeds each, and none when their folder is not configured at
// build time. The five skins above follow with three modes each, 15 seeds: 0 builds without a
// controller, 1 with one, and 3 with one and extended tooltips.
void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	vdfuzz::addShippedSkinSeeds (seeds, {0, 1});
	for (const char* skin : kSkins)
		for (uint8_t mode : {0, 1, 3})
		{
			// The round brackets matter: they make one byte holding the mode, where braces would
			// make two bytes, 1 and the mode, and shift the skin text by one.
			vdfuzz::Bytes seed (1, mode);
			// The terminating zero is left out, so the body fuzzOne reads ends with the last
			// character of the text.
			seed.insert (seed.end (), skin, skin + std::strlen (skin));
			seeds.push_back (seed);
		}
}

} // namespace skinbuild_fuzz

VD_FUZZ_TARGET (skinbuild, skinbuild_fuzz::fuzzOne, skinbuild_fuzz::writeSeeds)
