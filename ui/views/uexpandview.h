// UExpandView, first cut: a collapsible section of a fixed header extent
// and a content view shown below (vertical) or to the right of the header
// while it is expanded. The open state follows an optional on/off value;
// racks and other containers find sections by their storage name. This cut
// opens and closes at once and keeps the content view it was given; content
// built from skin templates, animation, groups and clicks on the header come
// with the expand view's own work.
//
// Main thread only.
#pragma once

#include "ui/views/uview.h"

class UValue;

class UExpandView : public UView
{
public:
	DECLARE_CMCLASS (UExpandView, UView)

	enum Flags : int32
	{
		kVertical = 0x1,      ///< the content lies below the header; else to its right
		kAlwaysOpen = 0x80,   ///< opened when attached and never closed
	};

	UExpandView () = default;
	/** The header extent is the frame's extent along the axis. The value
	 * (counted when given) follows the open state and opens or closes the
	 * section when it changes. */
	UExpandView (const URect& frame, int32 flags, const char16* title, const char8* identifier, UValue* value = nullptr);
	/** Shares the value (counted again); the copy starts closed, without
	 * content. */
	UExpandView (const UExpandView& other);
	~UExpandView () override;

	/** The name by which containers find and store the section. */
	const String& getStorageName () const { return identifier; }
	/** Takes over the caller's reference; the content is shown while the
	 * section is expanded and kept while it is closed. */
	void setContentView (UView* content);
	UView* getContentView () const { return content; }
	int32 getHeaderExtent () const { return headerExtent; }
	bool isExpanded () const { return expanded; }
	/** Opens or closes the section at once; the value follows (with
	 * notification) and the parent hears "expandStateChanged". Whether the
	 * state changed. */
	bool setExpanded (bool open);
	/** The nearest ancestor that answers "UExpandViewAware" as handled. */
	UView* findGroup () const;

	void updateFrom (CmObject* sender, int32 message) override;
	bool attached (UView* newParent) override;

private:
	int32 flags = kVertical;
	bool expanded = false;
	int32 headerExtent = 0;
	String identifier;
	UView* content = nullptr;
	UValue* value = nullptr;

	bool vertical () const { return (flags & kVertical) != 0; }
	/** The section's extent along the axis becomes the given one. */
	void fitExtent (int32 extent);
};
