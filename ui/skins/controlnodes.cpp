#include "ui/skins/controlnodes.h"

#include "ui/app/uknobmode.h"
#include "ui/skins/skinvalues.h"

#include <cstring>

namespace {

std::string textOf (const SkinAttributes& list, const char8* name)
{
	const char8* value = getXmlAttribute (list, name);
	return value ? value : "";
}

uint64 wordsOf (const SkinAttributes& list, const char8* name, const StyleWord* table)
{
	return parseStyleWords (getXmlAttribute (list, name), table);
}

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

const char8* const FSwitchNode::kEventNames[6] = {"onMouseover", "onMouseout",  "onMousedown",
                                                  "onMouseup",   "onSwitchon", "onSwitchoff"};

void FButtonNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	isDefault = wordsOf (list, "style", SkinWords::kButton) != 0 ? 1 : 0;
}

void FHelpButtonNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	locator = textOf (list, "locator");
}

void FSwitchNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	if (getXmlAttribute (list, "style"))
		style = (uint32)(firstWordOf (list, "style", SkinWords::kSwitchKind) |
		                 wordsOf (list, "style", SkinWords::kSwitchOptions));
	const char8* just = getXmlAttribute (list, "just");
	justification = !just || std::strcmp (just, "center") == 0
	                    ? 0u
	                    : (uint32)parseStyleWords (just, SkinWords::kJustification);
	bitmap = textOf (list, "bitmap");
	icon = textOf (list, "icon");
	icon2 = textOf (list, "icon2");
	blink = textOf (list, "blink");
	rate = textOf (list, "rate");
	for (int32 i = 0; i < 6; i++)
		events[i] = textOf (list, kEventNames[i]);
	getXmlAttributePoint (list, "offset", offset[0], offset[1]);
	opacity = (int16)getXmlAttributeNumber (list, "opacity", -1);
	templateName = textOf (list, "template");
	controllerId = textOf (list, "controller-id");
}

void FPopupOverlayGadgetNode::readAttributes (const SkinAttributes& list)
{
	FSwitchNode::readAttributes (list);
	overlayTemplate = textOf (list, "template");
	maskColor = textOf (list, "maskcolor");
}

void FBitmapTextSwitchNode::readAttributes (const SkinAttributes& list)
{
	FSwitchNode::readAttributes (list);
	fontNames = textOf (list, "fontNames");
	getXmlAttributeInt (list, "margin", margin);
}

void FCheckBoxNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	if (getXmlAttribute (list, "style"))
		style = (uint32)(firstWordOf (list, "style", SkinWords::kCheckBoxKind) |
		                 wordsOf (list, "style", SkinWords::kCheckBoxOptions));
	bitmap = textOf (list, "bitmap");
	titleValue = textOf (list, "title-value");
}

void FRadioGroupNode::readAttributes (const SkinAttributes& list)
{
	FRowColumnNode::readAttributes (list);
	style |= (uint32)wordsOf (list, "style", SkinWords::kRadioGroup);
	bitmaps = textOf (list, "bitmaps");
	itemHeight = getXmlAttributeNumber (list, "itemheight", -1);
}

void FScrollBarNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	orientation = (uint32)firstWordOf (list, "style", SkinWords::kScrollBar);
	bitmaps = textOf (list, "bitmaps");
}

void FSliderNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	style = wordsOf (list, "style", SkinWords::kSliderOrientation) | wordsOf (list, "style", SkinWords::kSliderOptions);
	handleSize = getXmlAttributeNumber (list, "handlesize", -1);
	handle = textOf (list, "handle");
	background = textOf (list, "background");
	bitmap = textOf (list, "bitmap");
	rotaryMultiplier = getXmlAttributeNumber (list, "rotary-multiplier", 0);
	getXmlAttributePoint (list, "offset", offset[0], offset[1]);
	stripColor = textOf (list, "stripcolor");
	foregroundColor = textOf (list, "fgcolor");
	backgroundColor = textOf (list, "bgcolor");
	handleColor = textOf (list, "handlecolor");
	colorValue = textOf (list, "color-value");
}

void FRangeSliderNode::readAttributes (const SkinAttributes& list)
{
	FSliderNode::readAttributes (list);
	style = wordsOf (list, "style", SkinWords::kRangeSlider);
	secondName = textOf (list, "name2");
	secondHandle = textOf (list, "handle2");
}

void FKnobNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	// Not kept in the node: it is the application-wide setting.
	if (const char8* mode = getXmlAttribute (list, "knobmode"))
		knobMode () = (int16)findStyleWord (mode, SkinWords::kKnobMode);
	bitmap = textOf (list, "bitmap");
	if (bitmap.empty ())
	{
		handle = textOf (list, "handle");
		background = textOf (list, "background");
		getXmlAttributePoint (list, "offset", offset[0], offset[1]);
	}
	style = (uint32)wordsOf (list, "style", SkinWords::kKnob);
}

void FRingKnobNode::readAttributes (const SkinAttributes& list)
{
	FKnobNode::readAttributes (list);
	style |= (uint32)wordsOf (list, "style", SkinWords::kRingKnob);
	getXmlAttributeInt (list, "innersize", innerSize);
	nameLeft = textOf (list, "nameleft");
	nameRight = textOf (list, "nameright");
	nameAlt = textOf (list, "namealt");
	overlay = textOf (list, "overlay");
	backColor = textOf (list, "backcolor");
	ringColor = textOf (list, "ringcolor");
	reverseColor = textOf (list, "reversecolor");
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
	const uint32 fallback = getDefaultJustification ();
	justification = readJustification (list, fallback, fallback);
	backgroundColor = textOf (list, "bgcolor");
	titleColor = textOf (list, "titlecolor");
	getXmlAttributeInt (list, "displaywidth", displayWidth);
	units = textOf (list, "units");
	getXmlAttributePoint (list, "offset", offset[0], offset[1]);
	templateName = textOf (list, "template");
	controllerId = textOf (list, "controller-id");
}

void FEditNode::readAttributes (const SkinAttributes& list)
{
	FTextDisplayNode::readAttributes (list);
	style |= (uint32)wordsOf (list, "style", SkinWords::kEdit);
}

void FValueBoxNode::readAttributes (const SkinAttributes& list)
{
	FEditNode::readAttributes (list);
	style |= (uint32)wordsOf (list, "style", SkinWords::kValueBox);
}

void FOptionMenuNode::readAttributes (const SkinAttributes& list)
{
	FTextDisplayNode::readAttributes (list);
	style |= (uint32)wordsOf (list, "style", SkinWords::kOptionMenu);
	int32 size[4] = {};
	if (getSizeAttribute (list, "popup-size", size))
	{
		popupRect[0] = size[0];
		popupRect[1] = size[1];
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
	style |= (uint32)firstWordOf (list, "style", SkinWords::kBitmapText);
	bitmapFont = textOf (list, "bitmapfont");
}

void FLabelNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	justification = readJustification (list, 1, 1);
	style = (uint32)wordsOf (list, "style", SkinWords::kLabel);
}

void FTextViewNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	style = readJustification (list, 1, 1);
	style |= (uint32)wordsOf (list, "style", SkinWords::kTextView);
	getXmlAttributeInt (list, "maxwidth", maxWidth);
}

void FTextEditorNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	style = (uint32)wordsOf (list, "style", SkinWords::kTextEditor);
	backgroundColor = textOf (list, "bgcolor");
}

void FScrollDisplayNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	bitmapFont = textOf (list, "bitmapfont");
	step = getXmlAttributeNumber (list, "step", 1);
	distance = getXmlAttributeNumber (list, "distance", 0);
	modeValue = textOf (list, "modeval");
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
	style = wordsOf (list, "style", SkinWords::kScrolling) | wordsOf (list, "style", SkinWords::kListBox);
}

void FLinkViewNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	target = textOf (list, "href");
}

void FImageNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	bitmap = textOf (list, "bitmap");
	collection = textOf (list, "collection");
	style = (uint32)wordsOf (list, "style", SkinWords::kImageStyle);
	getRectAttribute (list, "margins", margins);
}

void FBitmapDisplayNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	bitmap = textOf (list, "bitmap");
	icon = textOf (list, "icon");
	icon2 = textOf (list, "icon2");
	style = (uint32)wordsOf (list, "style", SkinWords::kBitmapDisplay);
	getXmlAttributePoint (list, "offset", offset[0], offset[1]);
}

void FBitmapScaleNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	maximum = textOf (list, "maximum");
	style = (uint32)wordsOf (list, "style", SkinWords::kBitmapScale);
	bitmap = textOf (list, "bitmap");
	getXmlAttributeInt (list, "segmentsize", segmentSize);
	background = textOf (list, "background");
	getXmlAttributePoint (list, "offset", offset[0], offset[1]);
}

void FTextureNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	bitmap = textOf (list, "bitmap");
	alignment = (uint32)firstWordOf (list, "align", SkinWords::kTextureAlignment);
	style = (uint32)wordsOf (list, "style", SkinWords::kTextureStyle);
	alpha = getXmlAttributeNumber (list, "alpha", 255);
}

void FGraphicsViewNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	script = textOf (list, "script");
}

void FDragPadNode::readAttributes (const SkinAttributes& list)
{
	FViewNode::readAttributes (list);
	style = (uint32)wordsOf (list, "style", SkinWords::kDragPad);
	source = textOf (list, "source");
	target = textOf (list, "target");
	color = textOf (list, "color");
	getRectAttribute (list, "margins", margins);
}

namespace {

template <class Node>
FTagNode* makeNode (int32)
{
	return new Node;
}

} // namespace

void registerControlNodeClasses (void (*registerSkinTagCreator) (int32 type, FTagNodeCreator creator))
{
	registerSkinTagCreator (kTagButton, makeNode<FButtonNode>);
	registerSkinTagCreator (kTagHelpbutton, makeNode<FHelpButtonNode>);
	registerSkinTagCreator (kTagSwitch, makeNode<FSwitchNode>);
	registerSkinTagCreator (kTagPopupoverlaygadget, makeNode<FPopupOverlayGadgetNode>);
	registerSkinTagCreator (kTagBitmaptextswitch, makeNode<FBitmapTextSwitchNode>);
	registerSkinTagCreator (kTagCheckbox, makeNode<FCheckBoxNode>);
	registerSkinTagCreator (kTagRadiogroup, makeNode<FRadioGroupNode>);
	registerSkinTagCreator (kTagScrollbar, makeNode<FScrollBarNode>);
	registerSkinTagCreator (kTagSlider, makeNode<FSliderNode>);
	registerSkinTagCreator (kTagRangeslider, makeNode<FRangeSliderNode>);
	registerSkinTagCreator (kTagKnob, makeNode<FKnobNode>);
	registerSkinTagCreator (kTagRingknob, makeNode<FRingKnobNode>);
	registerSkinTagCreator (kTagUpdownbox, makeNode<FUpDownBoxNode>);
	registerSkinTagCreator (kTagProgressbar, makeNode<FProgressBarNode>);
	registerSkinTagCreator (kTagText, makeNode<FTextDisplayNode>);
	registerSkinTagCreator (kTagEdit, makeNode<FEditNode>);
	registerSkinTagCreator (kTagValuebox, makeNode<FValueBoxNode>);
	registerSkinTagCreator (kTagRationalbox, makeNode<FRationalBoxNode>);
	registerSkinTagCreator (kTagOptmenu, makeNode<FOptionMenuNode>);
	registerSkinTagCreator (kTagOpttoggle, makeNode<FOptionToggleNode>);
	registerSkinTagCreator (kTagBitmaptext, makeNode<FBitmapTextDisplayNode>);
	registerSkinTagCreator (kTagLabel, makeNode<FLabelNode>);
	registerSkinTagCreator (kTagTextview, makeNode<FTextViewNode>);
	registerSkinTagCreator (kTagTexteditor, makeNode<FTextEditorNode>);
	registerSkinTagCreator (kTagScrolldisplay, makeNode<FScrollDisplayNode>);
	registerSkinTagCreator (kTagPathselector, makeNode<FPathSelectorNode>);
	registerSkinTagCreator (kTagListbox, makeNode<FListBoxNode>);
	registerSkinTagCreator (kTagMatrix, makeNode<FMatrixViewNode>);
	registerSkinTagCreator (kTagA, makeNode<FLinkViewNode>);
	registerSkinTagCreator (kTagImage, makeNode<FImageNode>);
	registerSkinTagCreator (kTagBitmapdisplay, makeNode<FBitmapDisplayNode>);
	registerSkinTagCreator (kTagBitmapscale, makeNode<FBitmapScaleNode>);
	registerSkinTagCreator (kTagTexture, makeNode<FTextureNode>);
	registerSkinTagCreator (kTagGraphics, makeNode<FGraphicsViewNode>);
	registerSkinTagCreator (kTagDragpad, makeNode<FDragPadNode>);
}
