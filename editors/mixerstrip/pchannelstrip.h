// The base view of every channel strip of a mixer window: bound to one
// channel, it shows the view the channel supplies for the normal strip (view
// kind 4097) and answers, for the channel, what the skin views built inside
// it ask their controller: values by path ("recordState": the transport's
// record switch), features (the channel's, else its device's), named
// components (the channel's, else its device's controller) and custom
// views the channel builds. Concrete strips replace setChannel.
//
// Main thread. The channel is not counted: whoever shows the strip (the
// mixer window) unbinds it before the channel goes.
#pragma once

#include "values/icontroller.h"
#include "ui/views/ubaseview.h"

class PDeviceNode;

class PChannelStrip : public UBaseView, public IController
{
public:
	DECLARE_CMCLASS (PChannelStrip, UBaseView)

	/** The view kind of the normal strip a channel supplies. */
	static constexpr int32 kNormalStripKind = 4097;
	/** The transport's record switch, asked as "recordState". */
	static constexpr int32 kRecordTag = 4019;

	explicit PChannelStrip (const URect& frame = URect (), const char16* name = nullptr);
	/** A copy of the base view bound to the same channel. */
	PChannelStrip (const PChannelStrip& other);

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UBaseView::addRef (); }
	uint32 release () override { return UBaseView::release (); }

	PDeviceNode* getChannel () const { return channel; }
	/** A new channel drops the old content and shows the channel's normal
	 * strip, taking its frame; without one the strip is 0 wide at the
	 * parent's origin. The bound channel again changes nothing. */
	virtual void setChannel (PDeviceNode* newChannel);
	/** The channel's custom sub-view for the skin element; null without. */
	CmObject* createView (CmObject* element, CmObject* description) override;
	/** "recordState": the transport's record switch; else the channel's
	 * value by path; null without a channel. */
	UValue* findValue (const char8* name) override;
	/** The channel's feature, else its device's; false without a channel. */
	virtual bool hasFeature (const char8* name);
	/** The channel's named component, else its device's; null without. */
	virtual FUnknown* findObject (const char8* name);
	virtual int32 handleControllerMessage (FMessage* message) { return UBaseView::handleMessage (message); }
	/** Whether the bound channel is a mixer channel that is selected. */
	bool isChannelSelected () const;
	/** The strip as built; a selected channel's strip is outlined. */
	void draw (const URect& area) override;

	//--- IController (handleMessage is the view's own)
	int32 handleMessage (FMessage* message) override { return UBaseView::handleMessage (message); }
	bool testCondition (const char8* name) override { return hasFeature (name); }
	FUnknown* getObject (const char8* name) override { return findObject (name); }
	bool setObject (FUnknown* object, const char8* name, bool owned) override { return false; }
	CmObject* viewCreated (CmObject* view, CmObject* element) override { return view; }
	void notify (CmObject* view, CmObject* templateElement) override {}

protected:
	PDeviceNode* channel = nullptr;

	/** Stores the channel and drops the old content; false (nothing done)
	 * when it is the bound one. */
	bool replaceChannel (PDeviceNode* newChannel);
	/** Shows the view (the caller's reference) with its frame; without one
	 * the strip is 0 wide at the origin. */
	void showContent (UView* view);
};
