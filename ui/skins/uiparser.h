// UIParser: reads a skin text into a UIDescription. It rides on the
// foundation's tokenizer, which reports each start tag and then parses the
// element's content from inside that report, so nesting in the text becomes
// nesting in the tree. Each element is looked up in the tag table, read,
// validated and placed in the section where it belongs; a tag that stands
// where it may not fails the whole parse ("Unexpected Tag!" with its line),
// an unknown or invalid element vanishes with its content.
//
// One reader per skin text, on one thread.
#pragma once

#include "components/fparslow.h"
#include "ui/skins/skinnodes.h"

#include <string>
#include <vector>

class FFileSystem;
class FStream;
class UIDescription;

/** What a load offers the reader: the skin's conditions and the effects of
 * a real load (translations, scheme). A check of a candidate skin passes no
 * context: variants then count as true and nothing is applied. */
class ISkinParseContext
{
public:
	virtual ~ISkinParseContext () = default;
	virtual bool evaluateCondition (const char8* condition) = 0;
	/** An end tag inside the header or the scheme section was read. */
	virtual void headerRead (UIDescription& description) {}
	virtual void schemeRead (UIDescription& description) {}
};

class UIParser : public FParslow
{
public:
	/** Over a text in memory (copied into the reader's stream). */
	UIParser (const char8* text, int32 length);
	/** Over a stream (a reference is held); the file system (or null)
	 * becomes the description's, with the base folder. */
	UIParser (FStream* stream, FFileSystem* system, const char8* basePath = "");
	~UIParser () override;

	/** Reads the whole text; true when no error was recorded. */
	bool parseSkin (ISkinParseContext* context);
	/** Hands the description out (a second call gives null); resolve
	 * evaluates the deferred rectangle expressions first. */
	UIDescription* takeDescription (bool resolve);
	/** What the reader passed over without building anything of it, one
	 * text per element in reading order: an element the format does not
	 * know ("Unknown element \"x\" (Line 12)") or one whose attributes
	 * make no valid node ("Invalid element ..."). Read on regardless. */
	const std::vector<std::string>& getWarnings () const { return warnings; }

	bool startTag (const XmlTag& tag, bool isEmpty, void* context) override;
	bool endElement (const char8* name, void* context) override;
	void characters (const char8* text, int32 length, void* context) override;
	void comment (const char8* text, void* context, bool isLast) override;

	enum Mode : int32
	{
		kTopLevel = 0,
		kHeaderMode = 1,
		kResourcesMode = 2,
		kSchemeMode = 4,
		kTemplateMode = 8,
		kScriptsMode = 16,
		kDefinitionsMode = 32,
	};

private:
	void init ();
	/** Consumes an element's content, building nothing. */
	void ignoreContent (bool isEmpty);
	/** Records a warning on an element passed over, with its line. */
	void warnSkipped (const char8* what, const XmlTag& tag);

	UIDescription* description = nullptr;
	int32 mode = kTopLevel;
	FTagNode* current = nullptr;
	FTagNode* openComment = nullptr;
	SkinAttributes attributes;
	std::vector<char8> textBuffer;
	std::vector<std::string> warnings;
};
