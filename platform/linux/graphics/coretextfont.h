// Fonts on Pango, fontconfig and HarfBuzz: the list of installed fonts by
// display name, font faces of a size and style, metrics and measuring, and
// process-wide registration of the program's own font files.
//
// Names that skins use for fonts this system lacks ("Lucida Grande",
// "Geneva", "Helvetica", "Monaco", ...) resolve through one alias table
// (kFontAliases in coretextfont.cpp) to installed families.
//
// Main thread only: the list is built lazily without a lock.
#pragma once

#include "core/fobject.h"
#include "core/fstring.h"
#include "platform/graphics/igraphics.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

typedef struct _PangoFontFamily PangoFontFamily;
typedef struct _PangoLayout PangoLayout;

namespace Graphics
{

class CoreTextFontDescription;

/** The installed fonts, one description per face (duplicates by name
 * removed), families in name order. Built on first use and never rebuilt. */
class CoreTextFontCollection : public FObject, public IFontCollection
{
public:
	DECLARE_FCLASS (CoreTextFontCollection, FObject)

	~CoreTextFontCollection () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	int32 getCount () override;
	IFontDescription* getAt (int32 index) override;
	IFontDescription* findByName (const char16* name) override;
	tresult registerFontFiles (IFileIterator* files) override;

	/** Registers one font file for this process (fontconfig's application
	 * fonts); false when it is not a font fontconfig can use. Faces appear in
	 * the list when it is built after the registration. */
	static bool registerFontFile (const char* utf8Path);

	/** The families the alias table gives for a name, in order of preference;
	 * null when the name has no entry. The list ends with a null. */
	static const char* const* findAlias (const char* name);

private:
	void build ();
	IFontDescription* findExact (const char16* name);

	std::vector<CoreTextFontDescription*> list; // one reference each
	bool built = false;
};

/** One named face of the list. */
class CoreTextFontDescription : public FObject, public IFontDescription
{
public:
	DECLARE_FCLASS (CoreTextFontDescription, FObject)

	/** Takes over the Pango description. */
	CoreTextFontDescription (const String& name, PangoFontDescription* face, PangoFontFamily* family);
	~CoreTextFontDescription () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	const char16* getName () override { return name.text16 (); }
	IFontFace* createFont (int32 style, double size) override;

	const PangoFontDescription* getFaceDescription () const { return face; }

private:
	String name;
	PangoFontDescription* face;
	PangoFontFamily* family; // referenced
};

/** A face at a size and style. Styles the family has no face for stay as
 * they are, except italic, which is slanted by the matrix (1, 0, -0.25, 1). */
class CoreTextFont : public FObject, public IFontFace, public ICoreTextFont
{
public:
	DECLARE_FCLASS (CoreTextFont, FObject)

	/** Takes over the Pango description (null: no native font). */
	CoreTextFont (CoreTextFontDescription* description, PangoFontDescription* native, double size, int32 style,
	              bool slanted);
	~CoreTextFont () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	IFontDescription* getDescription () override { return description; }
	tresult getMetrics (FontMetrics& metrics) override;
	double getSize () override { return size; }
	int32 getStyle () override { return style; }
	tresult measureString (const char16* text, double& width) override;
	tresult measureUnits (const char16* text, double& width, double* advances) override;
	PangoFontDescription* getNativeFont () override { return native; }

	/** Whether italic is drawn by slanting: the draw device applies kSlant. */
	bool isSlanted () const { return slanted; }
	static constexpr TransformMatrix kSlant{1.0, 0.0, -0.25, 1.0, 0.0, 0.0};

private:
	CoreTextFontDescription* description; // referenced
	PangoFontDescription* native;
	double size;
	int32 style;
	bool slanted;
	PangoLayout* measuringLayout = nullptr; // made on first measuring
	/** Widths measured before, by text: views measure the same names at
	 * every draw, and laying a line out costs far more than a look-up. */
	struct TextHash
	{
		using is_transparent = void;
		size_t operator() (std::u16string_view text) const { return std::hash<std::u16string_view> () (text); }
	};
	std::unordered_map<std::u16string, double, TextHash, std::equal_to<>> widths;
	static constexpr size_t kMaxWidths = 16384; // then measured afresh
	/** Each unit's advance of texts laid out before, the line's width last:
	 * a shortened view asks for them at every draw, fitting or not. */
	std::unordered_map<std::u16string, std::vector<double>, TextHash, std::equal_to<>> unitWidths;
	bool haveMetrics = false;
	FontMetrics metrics;
	/** The measuring layout, made on first use; null without a native font. */
	PangoLayout* getMeasuringLayout ();
};

} // namespace Graphics
