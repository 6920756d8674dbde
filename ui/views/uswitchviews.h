// Views that switch their content by a value.
//
// UAlternateView: a control whose value picks the one visible child (the
// child at value - minimum, or by the normalized position with
// "useNormalized"); the others are hidden and disabled. Messages and size
// proposals go to the shown child (also for values whose minimum is not 0).
// UExchangeableView: a control whose list value picks a skin template by
// index and builds a new child from it on every change. Both can
// cross-fade the change ("animated", while the UI controller's animation
// switch is on), move the keyboard focus into the new child when it was in
// the old one, fit themselves and their ancestors, and never take "Wheel".
// UVisibiltySwitchControl: an invisible control that sets its value when it
// is shown or hidden.
//
// The view tree's names: addView is insertView, onResized is
// clientSizeChanged, constrainResize is constrainSize, fitToChildren is
// sizeToFit, show / hide are open / close.
//
// Main thread only.
#pragma once

#include "ui/controls/ucontrol.h"

#include <string>
#include <vector>

class IController;
class UIWizard;
class UStringListValue;

class UAlternateView : public UControl
{
public:
	DECLARE_CMCLASS (UAlternateView, UControl)

	enum Styles : uint32
	{
		kResizeToChild = 0x01,       ///< "resizeToChild"
		kResizeParents = 0x02,       ///< "resizeParents"
		kRequestParentResize = 0x04, ///< "requestParentResize"
		kAlwaysActive = 0x08,        ///< "alwaysActive"
		kLimitLast = 0x10,           ///< "limitLast"
		kUseNormalized = 0x20,       ///< "useNormalized"
		kResizeSetsValue = 0x40,     ///< "resize-sets-value"
		kAnimated = 0x80,            ///< "animated"
	};
	/** Cross-fade time of a switch. */
	static constexpr uint32 kFadeMs = 400;

	UAlternateView () = default;
	UAlternateView (const URect& frame, UValue* value, uint32 style);
	/** No subviews and no recorded child frames. */
	UAlternateView (const UAlternateView& other);
	~UAlternateView () override;

	/** Sets the value's normalized position to index / (count - 1) (1.0
	 * past the maximum under "limitLast"); false with fewer than two
	 * children. */
	bool selectChild (int32 index, bool notify);
	/** The shown child, or null. */
	UView* getCurrentChild () const;
	/** Runs the switch for the value as it is now. */
	void switchChildren ();

	void updateFrom (CmObject* sender, int32 message) override;
	int32 handleMessage (FMessage* message) override;
	/** With "resize-sets-value" the child's frame is recorded first. */
	bool insertView (int32 index, UView* view) override;
	bool removeView (UView* view) override;
	/** "resize-sets-value": a size other than the current child's recorded
	 * one selects the child that fits best (among those whose recorded
	 * frame fits, the one whose recorded frame overlaps the view most; else
	 * the smallest) and gives it the view's client area. */
	void clientSizeChanged (const URect& oldClient) override;
	bool setChildFrame (UView* child, const URect& newFrame, bool invalidate) override;
	bool constrainSize (URect& proposedClient) override;
	bool attached (UView* newParent) override;
	bool detached (UView* oldParent) override;
	bool isInteractive () const override { return false; }

private:
	struct RecordedFrame
	{
		const UView* child; ///< not counted: dropped when the child is removed
		URect frame;
	};
	std::vector<RecordedFrame> childFrames;
	bool attachedOnce = false;
	int32 targetIndex () const;
	void fitWithAncestors ();
	const URect* recordedFrameOf (const UView* child) const;
	/** The index of the child the view's size selects; -1 for none. */
	int32 childForSize () const;
};

class UExchangeableView : public UControl
{
public:
	DECLARE_CMCLASS (UExchangeableView, UControl)

	enum Styles : uint32
	{
		kResizeToChild = 0x01,
		kResizeParents = 0x02,
		kNotifyParentsOnResize = 0x04, ///< "DescendantResized" to the ancestors
		kRequestParentResize = 0x08,
		kAlwaysActive = 0x10,
		kAnimated = 0x20,
	};
	/** Exchanges nested inside exchanges (a template that holds itself). */
	static constexpr int32 kMaxNesting = 16;

	UExchangeableView () = default;
	/** Template names by value index, the default for indexes outside;
	 * the value (a new empty list when null) takes the list's entries when
	 * their counts differ; the controller is counted; a null factory is the
	 * current skin builder at each exchange. */
	UExchangeableView (const std::vector<std::string>& templates, const std::string& defaultTemplate,
	                   const URect& frame, UStringListValue* value, uint32 style, IController* controller,
	                   UIWizard* factory = nullptr);
	UExchangeableView (const UExchangeableView& other);
	~UExchangeableView () override;

	/** Builds the child of the value's template (see the header note). */
	void exchange ();

	void updateFrom (CmObject* sender, int32 message) override;
	int32 handleMessage (FMessage* message) override;
	bool attached (UView* newParent) override;
	bool detached (UView* oldParent) override;
	bool isInteractive () const override { return false; }

private:
	std::vector<std::string> templates;
	std::string defaultTemplate;
	IController* controller = nullptr;
	UIWizard* factory = nullptr;
};

class UVisibiltySwitchControl : public UControl
{
public:
	DECLARE_CMCLASS (UVisibiltySwitchControl, UControl)

	enum Styles : uint32
	{
		kShowOn = 0x1,  ///< "show-on": shown, the value goes to its maximum
		kShowOff = 0x2, ///< "show-off": shown, the value goes to its minimum
		kHideOn = 0x4,  ///< "hide-on"
		kHideOff = 0x8, ///< "hide-off"
	};

	UVisibiltySwitchControl () = default;
	UVisibiltySwitchControl (const URect& frame, UValue* value, uint32 style) : UControl (frame, nullptr, value, style) {}

	bool open () override;
	bool close () override;
	void draw (const URect&) override {}
	bool isInteractive () const override { return false; }

private:
	void apply (uint32 onBit, uint32 offBit);
};
