/*
 * Fills the nodes of the controls from skin attributes, one readAttributes per class. Each begins
 * with its base class's version, so fields common to several controls are read once, and derived
 * classes then add to them or replace them. Words become bits through the SkinWords tables, and
 * names of bitmaps, colours and templates are only stored as text, to be resolved by whoever uses
 * the node. One value leaves the nodes: a knob can change the application-wide knob mode. The
 * function at the end ties each tag to the class that reads it.
 */
#include "ui/skins/controlnodes.h"

#include "ui/app/uknobmode.h"
#include "ui/skins/skinvalues.h"

#include <cstring>

namespace {

// Gives an empty string for an absent attribute, so the fields filled through it never show
// whether the attribute was missing or empty.
std::string controlTextOf (const SkinAttributes& list, const char8* name)
{
	const char8* value = getXmlAttribute (list, name);
	return value ? value : "";
}

// Collects the bits of the words in an attribute that the table knows. An absent attribute is
// passed on as null, without a check here. The result has 64 bits; callers with narrower fields
// cast it.
uint64 wordsOf (const SkinAttributes& list, const char8* name, const StyleWord* table)
{
	return parseStyleWords (getXmlAttribute (list, name), table);
}

// For attributes where one word picks a single value, such as a scroll bar's orientation or a
// texture's alignment, as opposed to the flags that wordsOf joins.
uint64 firstWordOf (const SkinAttributes& list, const char8* name, const StyleWord* table)
{
	return findStyleWord (getXmlAttribute (list, name), table);
}

// "just": "center" is 0; words that give nothing keep the fallback.
uint32 readJustification (const SkinAttributes& list, uint32 absent, uint32 noWords)
{
	const char8* text = getXmlAttribute (list, "just");
	if (!text)
		return absent;
	if (std::strcmp (text, "center") == 0)
		return 0;
	const uint32 bits = (uint32)parseStyleWords (text, SkinWords::kJustification);
	return bits ? bits : noWords;
}

} // namespace

// The position in this list is the index into a switch node's events array, so reordering the
// names moves the handlers to other slots. The count must agree with the loop in
// FSwitchNode::readAttributes.
const char8* const FSwitchNode::kEventNames[6] = {"onMouseover", "onMouseout",  "onMousedown",
                                                  "onMouseup",   "onSwitchon", "onSwitchoff"};

// Any word known to the button table makes this the default button; the number is only ever 1 or
// 0, whatever bits the word has.
void FButtonNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	isDefault = wordsOf (list, "style", SkinWords::kButton) != 0 ? 1 : 0;
}

void FHelpButtonNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	locator = controlTextOf (list, "locator");
}

void FSwitchNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	// The kind and the options come from the same text through two tables. The check keeps the
	// style already in the node when the attribute is absent, instead of overwriting it with zero.
	if (getXmlAttribute (list, "style"))
		style = (uint32)(firstWordOf (list, "style", SkinWords::kSwitchKind) |
		                 wordsOf (list, "style", SkinWords::kSwitchOptions));
	// Differs from readJustification: a missing attribute, "center" and unknown words all end as 0
	// here, so a switch is centred unless a known word says otherwise.
	const char8* just = getXmlAttribute (list, "just");
	justification = !just || std::strcmp (just, "center") == 0
	                    ? 0u
	                    : (uint32)parseStyleWords (just, SkinWords::kJustification);
	bitmap = controlTextOf (list, "bitmap");
	icon = controlTextOf (list, "icon");
	icon2 = controlTextOf (list, "icon2");
	blink = controlTextOf (list, "blink");
	rate = controlTextOf (list, "rate");
	// Every slot is written on each read; an event without an attribute gets an empty string.
	for (int32 i = 0; i < 6; i++)
		events[i] = controlTextOf (list, kEventNames[i]);
	getXmlAttributePoint (list, "offset", offset[0], offset[1]);
	// The fallback of -1 lets a user of the node tell an opacity that was not given from a real 0.
	opacity = (int16)getXmlAttributeNumber (list, "opacity", -1);
	templateName = controlTextOf (list, "template");
	controllerId = controlTextOf (list, "controller-id");
}

// The base class reads the "template" attribute too, so the same text ends up both in templateName
// and in overlayTemplate.
void FPopupOverlayGadgetNode::readAttributes (const SkinAttributes& list)
{
	FSwitchNode::readAttributes (list);
	overlayTemplate = controlTextOf (list, "template");
	maskColor = controlTextOf (list, "maskcolor");
}

void FBitmapTextSwitchNode::readAttributes (const SkinAttributes& list)
{
	FSwitchNode::readAttributes (list);
	fontNames = controlTextOf (list, "fontNames");
	getXmlAttributeInt (list, "margin", margin);
}

// As with the switch, a missing "style" leaves the node's style alone, while a present one
// replaces it with the kind and options found.
void FCheckBoxNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	if (getXmlAttribute (list, "style"))
		style = (uint32)(firstWordOf (list, "style", SkinWords::kCheckBoxKind) |
		                 wordsOf (list, "style", SkinWords::kCheckBoxOptions));
	bitmap = controlTextOf (list, "bitmap");
	titleValue = controlTextOf (list, "title-value");
}

void FRadioGroupNode::readAttributes (const SkinAttributes& list)
{
	FRowColumnNode::readAttributes (list);
	// Adds to the bits the row or column base has already read from the same attribute; a plain
	// assignment would lose the layout part.
	style |= (uint32)wordsOf (list, "style", SkinWords::kRadioGroup);
	bitmaps = controlTextOf (list, "bitmaps");
	itemHeight = getXmlAttributeNumber (list, "itemheight", -1);
}

void FScrollBarNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	// There is no attribute named after the orientation: it is one of the words of "style".
	orientation = (uint32)firstWordOf (list, "style", SkinWords::kScrollBar);
	bitmaps = controlTextOf (list, "bitmaps");
}

void FSliderNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	// Both tables look at the whole "style" text, and each picks out the words it knows, so
	// orientation and options may be written in any order.
	style = wordsOf (list, "style", SkinWords::kSliderOrientation) | wordsOf (list, "style", SkinWords::kSliderOptions);
	handleSize = getXmlAttributeNumber (list, "handlesize", -1);
	handle = controlTextOf (list, "handle");
	background = controlTextOf (list, "background");
	bitmap = controlTextOf (list, "bitmap");
	rotaryMultiplier = getXmlAttributeNumber (list, "rotary-multiplier", 0);
	getXmlAttributePoint (list, "offset", offset[0], offset[1]);
	stripColor = controlTextOf (list, "stripcolor");
	foregroundColor = controlTextOf (list, "fgcolor");
	backgroundColor = controlTextOf (list, "bgcolor");
	handleColor = controlTextOf (list, "handlecolor");
	colorValue = controlTextOf (list, "color-value");
}

void FRangeSliderNode::readAttributes (const SkinAttributes& list)
{
	FSliderNode::readAttributes (list);
	// Assigns instead of adding: the bits FSliderNode found are dropped, and the range slider's
	// own table alone decides the style. The other slider fields, such as the handle size and the
	// colours, stay as the base read them.
	style = wordsOf (list, "style", SkinWords::kRangeSlider);
	secondName = controlTextOf (list, "name2");
	secondHandle = controlTextOf (list, "handle2");
}

// A "knobmode" attribute is written through the reference that knobMode returns, so merely reading
// a skin changes the mode for the whole application. The last knob read with the attribute wins;
// knobs without it change nothing.
void FKnobNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	// Not kept in the node: it is the application-wide setting.
	if (const char8* mode = getXmlAttribute (list, "knobmode"))
		knobMode () = (int16)findStyleWord (mode, SkinWords::kKnobMode);
	bitmap = controlTextOf (list, "bitmap");
	// A knob is either one bitmap or a handle over a background. When a bitmap is named, the
	// handle, background and offset attributes are not looked at, and these fields keep their
	// values.
	if (bitmap.empty ())
	{
		handle = controlTextOf (list, "handle");
		background = controlTextOf (list, "background");
		getXmlAttributePoint (list, "offset", offset[0], offset[1]);
	}
	style = (uint32)wordsOf (list, "style", SkinWords::kKnob);
}

void FRingKnobNode::readAttributes (const SkinAttributes& list)
{
	FKnobNode::readAttributes (list);
	// FKnobNode assigns the style, so its call must come first; the ring's words are then added to
	// the knob's.
	style |= (uint32)wordsOf (list, "style", SkinWords::kRingKnob);
	getXmlAttributeInt (list, "innersize", innerSize);
	nameLeft = controlTextOf (list, "nameleft");
	nameRight = controlTextOf (list, "nameright");
	nameAlt = controlTextOf (list, "namealt");
	overlay = controlTextOf (list, "overlay");
	backColor = controlTextOf (list, "backcolor");
	ringColor = controlTextOf (list, "ringcolor");
	reverseColor = controlTextOf (list, "reversecolor");
}

void FUpDownBoxNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	style = (uint32)wordsOf (list, "style", SkinWords::kUpDownBox);
}

void FProgressBarNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	style = (uint32)wordsOf (list, "style", SkinWords::kProgressBar);
}

void FTextDisplayNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	style = (uint32)wordsOf (list, "style", SkinWords::kTextDisplay);
	// The node's own default serves both as the value for a missing attribute and for unknown
	// words, so only "center" or a known word departs from it.
	const uint32 fallback = getDefaultJustification ();
	justification = readJustification (list, fallback, fallback);
	backgroundColor = controlTextOf (list, "bgcolor");
	titleColor = controlTextOf (list, "titlecolor");
	getXmlAttributeInt (list, "displaywidth", displayWidth);
	units = controlTextOf (list, "units");
	emptyText = controlTextOf (list, "emptytext");
	getXmlAttributePoint (list, "offset", offset[0], offset[1]);
	templateName = controlTextOf (list, "template");
	controllerId = controlTextOf (list, "controller-id");
}

// The text controls build their style in layers. FTextDisplayNode assigns its bits, and each
// derived class looks up the same attribute in its own table and adds what it finds. Calling the
// base last would wipe the added bits.
void FEditNode::readAttributes (const SkinAttributes& list)
{
	FTextDisplayNode::readAttributes (list);
	style |= (uint32)wordsOf (list, "style", SkinWords::kEdit);
}

void FValueBoxNode::readAttributes (const SkinAttributes& list)
{
	FEditNode::readAttributes (list);
	// The third layer: a value box ends with the bits of the text display, edit and value box
	// tables together.
	style |= (uint32)wordsOf (list, "style", SkinWords::kValueBox);
}

void FOptionMenuNode::readAttributes (const SkinAttributes& list)
{
	FTextDisplayNode::readAttributes (list);
	style |= (uint32)wordsOf (list, "style", SkinWords::kOptionMenu);
	int32 size[4] = {};
	// The attribute holds a position and a size, the node a rectangle of edges. Without the
	// attribute the rectangle is set to zeros, so nothing stays from an earlier read.
	if (getSizeAttribute (list, "popup-size", size))
	{
		popupRect[0] = size[0];
		popupRect[1] = size[1];
		// Right edge is left plus width, and the bottom edge follows likewise: 10, 20, 100, 50
		// become 10, 20, 110, 70. The sum is made in unsigned numbers because signed overflow is
		// undefined in C++, while unsigned values wrap.
		popupRect[2] = (int32)(uint32)((uint32)size[0] + (uint32)size[2]);
		popupRect[3] = (int32)(uint32)((uint32)size[1] + (uint32)size[3]);
	}
	else
		popupRect[0] = popupRect[1] = popupRect[2] = popupRect[3] = 0;
}

void FOptionToggleNode::readAttributes (const SkinAttributes& list)
{
	FTextDisplayNode::readAttributes (list);
	style |= (uint32)wordsOf (list, "style", SkinWords::kOptionToggle);
}

void FBitmapTextDisplayNode::readAttributes (const SkinAttributes& list)
{
	FTextDisplayNode::readAttributes (list);
	// Just one word of the bitmap text table counts here, added to the text display's flags.
	style |= (uint32)firstWordOf (list, "style", SkinWords::kBitmapText);
	bitmapFont = controlTextOf (list, "bitmapfont");
}

void FLabelNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	// A label without "just", or with unknown words, gets 1 instead of the centred 0 a switch
	// would get.
	justification = readJustification (list, 1, 1);
	style = (uint32)wordsOf (list, "style", SkinWords::kLabel);
}

void FTextViewNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	// A text view has no separate justification field: the value forms the first bits of its
	// style. It is therefore assigned before the other words are added. "center" contributes no
	// bits, a missing attribute contributes 1.
	style = readJustification (list, 1, 1);
	style |= (uint32)wordsOf (list, "style", SkinWords::kTextView);
	getXmlAttributeInt (list, "maxwidth", maxWidth);
}

void FTextEditorNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	style = (uint32)wordsOf (list, "style", SkinWords::kTextEditor);
	backgroundColor = controlTextOf (list, "bgcolor");
}

void FScrollDisplayNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	bitmapFont = controlTextOf (list, "bitmapfont");
	// Without attributes the step is 1, while distance and rate are 0.
	step = getXmlAttributeNumber (list, "step", 1);
	distance = getXmlAttributeNumber (list, "distance", 0);
	modeValue = controlTextOf (list, "modeval");
	rate = getXmlAttributeNumber (list, "rate", 0);
	style = (uint32)wordsOf (list, "style", SkinWords::kScrollDisplay);
}

void FPathSelectorNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	style = (uint32)wordsOf (list, "style", SkinWords::kPathSelector);
}

void FListBoxNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	// Joins the general scrolling words with those of the list box. The 64-bit result is stored
	// without a cast, unlike in most nodes here.
	style = wordsOf (list, "style", SkinWords::kScrolling) | wordsOf (list, "style", SkinWords::kListBox);
}

void FLinkViewNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	// The field is called target, but the attribute that fills it is "href".
	target = controlTextOf (list, "href");
}

void FImageNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	bitmap = controlTextOf (list, "bitmap");
	collection = controlTextOf (list, "collection");
	style = (uint32)wordsOf (list, "style", SkinWords::kImageStyle);
	getRectAttribute (list, "margins", margins);
}

void FBitmapDisplayNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	bitmap = controlTextOf (list, "bitmap");
	icon = controlTextOf (list, "icon");
	icon2 = controlTextOf (list, "icon2");
	style = (uint32)wordsOf (list, "style", SkinWords::kBitmapDisplay);
	getXmlAttributePoint (list, "offset", offset[0], offset[1]);
}

void FBitmapScaleNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	maximum = controlTextOf (list, "maximum");
	style = (uint32)wordsOf (list, "style", SkinWords::kBitmapScale);
	bitmap = controlTextOf (list, "bitmap");
	getXmlAttributeInt (list, "segmentsize", segmentSize);
	background = controlTextOf (list, "background");
	getXmlAttributePoint (list, "offset", offset[0], offset[1]);
}

void FTextureNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	bitmap = controlTextOf (list, "bitmap");
	// The alignment is a single choice from its own "align" attribute, apart from the flags in
	// "style".
	alignment = (uint32)firstWordOf (list, "align", SkinWords::kTextureAlignment);
	style = (uint32)wordsOf (list, "style", SkinWords::kTextureStyle);
	alpha = getXmlAttributeNumber (list, "alpha", 255);
}

void FGraphicsViewNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	// Only keeps the text; nothing is loaded or run while the attributes are read.
	script = controlTextOf (list, "script");
}

void FDragPadNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	style = (uint32)wordsOf (list, "style", SkinWords::kDragPad);
	source = controlTextOf (list, "source");
	target = controlTextOf (list, "target");
	color = controlTextOf (list, "color");
	getRectAttribute (list, "margins", margins);
}

namespace {

// The template gives each class a function of its own with the signature the registry expects. The
// type argument is not needed, as the class is fixed by the instantiation. The node is made with
// new and handed to the caller.
template <class Node> FTagNode* makeControlTagNode (int32)
{
	return new Node;
}

} // namespace

// Calls the given setter once for each control tag. The pairing decides which readAttributes a tag
// gets, so a new control node class needs a line here to be made from a skin. Several classes
// derive from one another, yet each is registered under its own tag.
void registerControlNodeClasses (void (*registerSkinTagCreator) (int32 type, FTagNodeCreator creator))
{
	registerSkinTagCreator (kTagButton, makeControlTagNode<FButtonNode>);
	registerSkinTagCreator (kTagHelpbutton, makeControlTagNode<FHelpButtonNode>);
	registerSkinTagCreator (kTagSwitch, makeControlTagNode<FSwitchNode>);
	registerSkinTagCreator (kTagPopupoverlaygadget, makeControlTagNode<FPopupOverlayGadgetNode>);
	registerSkinTagCreator (kTagBitmaptextswitch, makeControlTagNode<FBitmapTextSwitchNode>);
	registerSkinTagCreator (kTagCheckbox, makeControlTagNode<FCheckBoxNode>);
	registerSkinTagCreator (kTagRadiogroup, makeControlTagNode<FRadioGroupNode>);
	registerSkinTagCreator (kTagScrollbar, makeControlTagNode<FScrollBarNode>);
	registerSkinTagCreator (kTagSlider, makeControlTagNode<FSliderNode>);
	registerSkinTagCreator (kTagRangeslider, makeControlTagNode<FRangeSliderNode>);
	registerSkinTagCreator (kTagKnob, makeControlTagNode<FKnobNode>);
	registerSkinTagCreator (kTagRingknob, makeControlTagNode<FRingKnobNode>);
	registerSkinTagCreator (kTagUpdownbox, makeControlTagNode<FUpDownBoxNode>);
	registerSkinTagCreator (kTagProgressbar, makeControlTagNode<FProgressBarNode>);
	registerSkinTagCreator (kTagText, makeControlTagNode<FTextDisplayNode>);
	registerSkinTagCreator (kTagEdit, makeControlTagNode<FEditNode>);
	registerSkinTagCreator (kTagValuebox, makeControlTagNode<FValueBoxNode>);
	registerSkinTagCreator (kTagRationalbox, makeControlTagNode<FRationalBoxNode>);
	registerSkinTagCreator (kTagOptmenu, makeControlTagNode<FOptionMenuNode>);
	registerSkinTagCreator (kTagOpttoggle, makeControlTagNode<FOptionToggleNode>);
	registerSkinTagCreator (kTagBitmaptext, makeControlTagNode<FBitmapTextDisplayNode>);
	registerSkinTagCreator (kTagLabel, makeControlTagNode<FLabelNode>);
	registerSkinTagCreator (kTagTextview, makeControlTagNode<FTextViewNode>);
	registerSkinTagCreator (kTagTexteditor, makeControlTagNode<FTextEditorNode>);
	registerSkinTagCreator (kTagScrolldisplay, makeControlTagNode<FScrollDisplayNode>);
	registerSkinTagCreator (kTagPathselector, makeControlTagNode<FPathSelectorNode>);
	registerSkinTagCreator (kTagListbox, makeControlTagNode<FListBoxNode>);
	registerSkinTagCreator (kTagMatrix, makeControlTagNode<FMatrixViewNode>);
	registerSkinTagCreator (kTagA, makeControlTagNode<FLinkViewNode>);
	registerSkinTagCreator (kTagImage, makeControlTagNode<FImageNode>);
	registerSkinTagCreator (kTagBitmapdisplay, makeControlTagNode<FBitmapDisplayNode>);
	registerSkinTagCreator (kTagBitmapscale, makeControlTagNode<FBitmapScaleNode>);
	registerSkinTagCreator (kTagTexture, makeControlTagNode<FTextureNode>);
	registerSkinTagCreator (kTagGraphics, makeControlTagNode<FGraphicsViewNode>);
	registerSkinTagCreator (kTagDragpad, makeControlTagNode<FDragPadNode>);
}
