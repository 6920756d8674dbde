// View node classes of the value controls (buttons, switches, check boxes,
// radio groups, scroll bars, sliders, knobs, up-down boxes, progress bars),
// the text, list and link views and the image and drawing views. Each reads
// its attributes on top of the view base into typed fields for the view
// factory; unknown words add nothing. A knob element's "knobmode" sets the
// application-wide knob mode when it is read. Main thread.
#pragma once

#include "ui/skins/viewnodes.h"

#include <string>

/** "button": the default-button flag from the "default" word. */
class FButtonNode : public FViewNode
{
public:
	FButtonNode () : FViewNode (kTagButton) {}
	void readAttributes (const SkinAttributes& list) override;
	uint8 isDefault = 0;
};

/** "helpbutton": the help location it opens. */
class FHelpButtonNode : public FViewNode
{
public:
	FHelpButtonNode () : FViewNode (kTagHelpbutton) {}
	void readAttributes (const SkinAttributes& list) override;
	std::string locator;
};

/** "switch" and its kin: kind and options (onoff without "style"),
 * justification, bitmaps, blink, the six event texts. */
class FSwitchNode : public FViewNode
{
public:
	explicit FSwitchNode (int32 type = kTagSwitch) : FViewNode (type) {}
	void readAttributes (const SkinAttributes& list) override;

	/** The event attribute names, in the order of the events array. */
	static const char8* const kEventNames[6];

	uint32 style = 1;
	uint32 justification = 0;
	std::string bitmap;
	std::string icon;
	std::string icon2;
	std::string blink;
	std::string rate;
	std::string templateName;
	std::string controllerId;
	int32 offset[2] = {};
	int16 opacity = -1;
	std::string events[6];
};

/** "popupoverlaygadget": valid with an overlay template. */
class FPopupOverlayGadgetNode : public FSwitchNode
{
public:
	FPopupOverlayGadgetNode () : FSwitchNode (kTagPopupoverlaygadget) {}
	void readAttributes (const SkinAttributes& list) override;
	bool isValid () const override { return !overlayTemplate.empty (); }
	std::string overlayTemplate;
	std::string maskColor;
};

/** "bitmaptextswitch": valid with font names. */
class FBitmapTextSwitchNode : public FSwitchNode
{
public:
	FBitmapTextSwitchNode () : FSwitchNode (kTagBitmaptextswitch) {}
	void readAttributes (const SkinAttributes& list) override;
	bool isValid () const override { return !fontNames.empty (); }
	std::string fontNames;
	int32 margin = 0;
};

/** "checkbox". */
class FCheckBoxNode : public FViewNode
{
public:
	FCheckBoxNode () : FViewNode (kTagCheckbox) {}
	void readAttributes (const SkinAttributes& list) override;
	uint32 style = 0;
	std::string bitmap;
	std::string titleValue;
};

/** "radiogroup": a row or column of radio buttons. */
class FRadioGroupNode : public FRowColumnNode
{
public:
	FRadioGroupNode () : FRowColumnNode (kTagRadiogroup) {}
	void readAttributes (const SkinAttributes& list) override;
	std::string bitmaps;
	int32 itemHeight = -1;
};

/** "scrollbar". */
class FScrollBarNode : public FViewNode
{
public:
	FScrollBarNode () : FViewNode (kTagScrollbar) {}
	void readAttributes (const SkinAttributes& list) override;
	uint32 orientation = 0;
	std::string bitmaps;
};

/** "slider" and "rangeslider". */
class FSliderNode : public FViewNode
{
public:
	explicit FSliderNode (int32 type = kTagSlider) : FViewNode (type) {}
	void readAttributes (const SkinAttributes& list) override;
	uint64 style = 8;
	int32 handleSize = -1;
	int32 rotaryMultiplier = 0;
	std::string bitmap;
	std::string handle;
	std::string background;
	int32 offset[2] = {};
	std::string stripColor;
	std::string backgroundColor;
	std::string foregroundColor;
	std::string handleColor;
	std::string colorValue;
};

class FRangeSliderNode : public FSliderNode
{
public:
	FRangeSliderNode () : FSliderNode (kTagRangeslider) {}
	void readAttributes (const SkinAttributes& list) override;
	std::string secondName;
	std::string secondHandle;
};

/** "knob" and "ringknob". */
class FKnobNode : public FViewNode
{
public:
	explicit FKnobNode (int32 type = kTagKnob) : FViewNode (type) {}
	void readAttributes (const SkinAttributes& list) override;
	uint32 style = 0;
	std::string handle;
	std::string background;
	std::string bitmap;
	int32 offset[2] = {};
};

class FRingKnobNode : public FKnobNode
{
public:
	FRingKnobNode () : FKnobNode (kTagRingknob) {}
	void readAttributes (const SkinAttributes& list) override;
	std::string overlay;
	std::string backColor;
	std::string ringColor;
	std::string reverseColor;
	int32 innerSize = 0; ///< 0 when the skin gives none
	std::string nameLeft;
	std::string nameRight;
	std::string nameAlt;
};

/** "updownbox". */
class FUpDownBoxNode : public FViewNode
{
public:
	FUpDownBoxNode () : FViewNode (kTagUpdownbox) {}
	void readAttributes (const SkinAttributes& list) override;
	uint32 style = 0;
};

/** "progressbar". */
class FProgressBarNode : public FViewNode
{
public:
	FProgressBarNode () : FViewNode (kTagProgressbar) {}
	void readAttributes (const SkinAttributes& list) override;
	uint32 style = 0;
};

/** "text" and the text-display family. */
class FTextDisplayNode : public FViewNode
{
public:
	explicit FTextDisplayNode (int32 type = kTagText) : FViewNode (type) {}
	void readAttributes (const SkinAttributes& list) override;
	/** The justification without "just": 0 (centred); 1 (left) for menus. */
	virtual uint32 getDefaultJustification () const { return 0; }

	uint32 style = 0;
	uint32 justification = 0;
	std::string backgroundColor;
	std::string titleColor;
	int32 displayWidth = -1;
	std::string units;
	/** "emptytext": words shown while the text is empty. */
	std::string emptyText;
	std::string templateName;
	std::string controllerId;
	int32 offset[2] = {};
};

class FEditNode : public FTextDisplayNode
{
public:
	explicit FEditNode (int32 type = kTagEdit) : FTextDisplayNode (type) {}
	void readAttributes (const SkinAttributes& list) override;
};

class FValueBoxNode : public FEditNode
{
public:
	FValueBoxNode () : FEditNode (kTagValuebox) {}
	void readAttributes (const SkinAttributes& list) override;
};

class FRationalBoxNode : public FTextDisplayNode
{
public:
	FRationalBoxNode () : FTextDisplayNode (kTagRationalbox) {}
};

class FOptionMenuNode : public FTextDisplayNode
{
public:
	FOptionMenuNode () : FTextDisplayNode (kTagOptmenu) { justification = 1; }
	void readAttributes (const SkinAttributes& list) override;
	uint32 getDefaultJustification () const override { return 1; }
	int32 popupRect[4] = {};
};

class FOptionToggleNode : public FTextDisplayNode
{
public:
	FOptionToggleNode () : FTextDisplayNode (kTagOpttoggle) {}
	void readAttributes (const SkinAttributes& list) override;
};

class FBitmapTextDisplayNode : public FTextDisplayNode
{
public:
	FBitmapTextDisplayNode () : FTextDisplayNode (kTagBitmaptext) {}
	void readAttributes (const SkinAttributes& list) override;
	std::string bitmapFont;
};

/** "label". */
class FLabelNode : public FViewNode
{
public:
	FLabelNode () : FViewNode (kTagLabel) {}
	void readAttributes (const SkinAttributes& list) override;
	uint32 justification = 1;
	uint32 style = 0;
};

/** "textview": justification and style share one word. */
class FTextViewNode : public FViewNode
{
public:
	FTextViewNode () : FViewNode (kTagTextview) {}
	void readAttributes (const SkinAttributes& list) override;
	uint32 style = 1;
	int32 maxWidth = -1;
};

/** "texteditor". */
class FTextEditorNode : public FViewNode
{
public:
	FTextEditorNode () : FViewNode (kTagTexteditor) {}
	void readAttributes (const SkinAttributes& list) override;
	uint32 style = 0;
	std::string backgroundColor;
};

/** "scrolldisplay". */
class FScrollDisplayNode : public FViewNode
{
public:
	FScrollDisplayNode () : FViewNode (kTagScrolldisplay) {}
	void readAttributes (const SkinAttributes& list) override;
	uint32 style = 0;
	std::string bitmapFont;
	int32 step = 1;
	int32 distance = 0;
	std::string modeValue;
	int32 rate = 150;
};

/** "pathselector". */
class FPathSelectorNode : public FViewNode
{
public:
	FPathSelectorNode () : FViewNode (kTagPathselector) {}
	void readAttributes (const SkinAttributes& list) override;
	uint32 style = 0;
};

/** "listbox" and "matrix": scrolling and list words in 64 bits. */
class FListBoxNode : public FViewNode
{
public:
	explicit FListBoxNode (int32 type = kTagListbox) : FViewNode (type) {}
	void readAttributes (const SkinAttributes& list) override;
	uint64 style = 0;
};

class FMatrixViewNode : public FListBoxNode
{
public:
	FMatrixViewNode () : FListBoxNode (kTagMatrix) {}
};

/** "a": a link; valid with a target or a name. */
class FLinkViewNode : public FViewNode
{
public:
	FLinkViewNode () : FViewNode (kTagA) {}
	void readAttributes (const SkinAttributes& list) override;
	bool isValid () const override { return !target.empty () || !name.empty (); }
	std::string target;
	bool translateTarget = true;
};

/** "image": valid with a bitmap or a collection. */
class FImageNode : public FViewNode
{
public:
	FImageNode () : FViewNode (kTagImage) {}
	void readAttributes (const SkinAttributes& list) override;
	bool isValid () const override { return !bitmap.empty () || !collection.empty (); }
	std::string bitmap;
	std::string collection;
	uint32 style = 0;
	int32 margins[4] = {};
};

/** "bitmapdisplay": valid with a bitmap. */
class FBitmapDisplayNode : public FViewNode
{
public:
	FBitmapDisplayNode () : FViewNode (kTagBitmapdisplay) {}
	void readAttributes (const SkinAttributes& list) override;
	bool isValid () const override { return !bitmap.empty (); }
	std::string bitmap;
	std::string icon;
	std::string icon2;
	int32 offset[2] = {};
	uint32 style = 0;
};

/** "bitmapscale". */
class FBitmapScaleNode : public FViewNode
{
public:
	FBitmapScaleNode () : FViewNode (kTagBitmapscale) {}
	void readAttributes (const SkinAttributes& list) override;
	bool isValid () const override { return true; }
	std::string maximum;
	uint32 style = 0;
	std::string bitmap;
	std::string background;
	int32 offset[2] = {};
	int32 segmentSize = 1;
};

/** "texture": valid with a bitmap. */
class FTextureNode : public FViewNode
{
public:
	FTextureNode () : FViewNode (kTagTexture) {}
	void readAttributes (const SkinAttributes& list) override;
	bool isValid () const override { return !bitmap.empty (); }
	uint32 alignment = 0;
	int32 alpha = 255;
	std::string bitmap;
	uint32 style = 0;
};

/** "graphics": valid with a script. */
class FGraphicsViewNode : public FViewNode
{
public:
	FGraphicsViewNode () : FViewNode (kTagGraphics) {}
	void readAttributes (const SkinAttributes& list) override;
	bool isValid () const override { return !script.empty (); }
	std::string script;
};

/** "dragpad": valid with a source or a target. */
class FDragPadNode : public FViewNode
{
public:
	FDragPadNode () : FViewNode (kTagDragpad) {}
	void readAttributes (const SkinAttributes& list) override;
	bool isValid () const override { return !source.empty () || !target.empty (); }
	std::string source;
	std::string target;
	std::string color;
	int32 margins[4] = {};
	uint32 style = 0;
};

/** Hands the creator of every class of this file to the setter. */
void registerControlNodeClasses (void (*set) (int32 type, FTagNodeCreator creator));
