// UFont: the font record (face name, size, style bits, drawing mode, text
// colour) with a cached platform font object that the graphics resources
// create on demand and drop whenever face, size or style change. A font has
// no stored form: load and store do nothing.
#pragma once

#include "core/fstring.h"
#include "ui/graphics/ucolor.h"

class UFont : public CmObject
{
public:
	DECLARE_CMCLASS (UFont, CmObject)

	enum Style : uint16
	{
		kBold = 0x1,
		kItalic = 0x2,
	};

	/** Size 12, style 0, mode 0, opaque black, empty face (the "default"
	 * face), no platform font. */
	UFont () = default;
	/** A copy shares the platform font (its own reference). */
	UFont (const UFont& other);
	UFont& operator= (const UFont& other);
	~UFont () override;

	bool load (FArchive&) override { return true; }
	bool store (FArchive&) override { return true; }

	int32 getSize () const { return size; }
	void setSize (int32 newSize);
	uint16 getStyle () const { return style; }
	void setStyle (uint16 newStyle);
	uint16 getDrawMode () const { return drawMode; }
	void setDrawMode (uint16 mode) { drawMode = mode; }
	const UColor& getColor () const { return color; }
	void setColor (const UColor& newColor) { color = newColor; }
	const String& getFaceName () const { return faceName; }
	void setFaceName (const ConstString& name);
	/** Sets the colour's alpha from an opacity between 0 and 1 (× 65535,
	 * truncated; outside the range clamped). */
	void setOpacity (float opacity);

	/** The cached platform font (borrowed), null until the graphics
	 * resources made one. */
	FUnknown* getPlatformFont () const { return platformFont; }
	/** Keeps the platform font with a reference (null drops it). */
	void setPlatformFont (FUnknown* font);

private:
	int32 size = 12;
	uint16 style = 0;
	uint16 drawMode = 0;
	UColor color;
	String faceName;
	FUnknown* platformFont = nullptr;
};
