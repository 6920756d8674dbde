// Expression trees over a value type: data nodes, binary operations and the
// parser that builds a tree from a text. Operators apply strictly from left
// to right (no precedence); brackets group. The system instantiates them for
// CmVariant (objects/cmvariant.h), whose operation class adds its own
// operators. Trees belong to the caller of parse; operations own their sides.
// No lock: one thread at a time.
#pragma once

#include "core/fstring.h"

#include <cctype>
#include <string>

template <class T> class FDataNode;
template <class T> class FOperationNode;

/** Visits the nodes of a tree. */
template <class T> class FExpressionVisitor
{
public:
	virtual void visitOperation (FOperationNode<T>& node) = 0;
	virtual void visitData (FDataNode<T>& node) = 0;

protected:
	virtual ~FExpressionVisitor () = default;
};

template <class T> class FExpressionNode
{
public:
	virtual ~FExpressionNode () = default;
	/** The node's value: a new value the caller keeps. */
	virtual T evaluate () const = 0;
	virtual void toString (String& out) const = 0;
	/** A deep copy. */
	virtual FExpressionNode* clone () const = 0;
	virtual void accept (FExpressionVisitor<T>& visitor) = 0;
	virtual FExpressionNode* getLeft () const { return nullptr; }
	virtual FExpressionNode* getRight () const { return nullptr; }
};

/** One value, held by value. */
template <class T> class FDataNode : public FExpressionNode<T>
{
public:
	FDataNode () = default;
	explicit FDataNode (const T& value) : value (value) {}

	T evaluate () const override { return value; }
	void toString (String& out) const override
	{
		if (!value.toString (out))
			out.assign (emptyWideText);
	}
	FExpressionNode<T>* clone () const override { return new FDataNode (value); }
	void accept (FExpressionVisitor<T>& visitor) override { visitor.visitData (*this); }

	T& getValue () { return value; }
	const T& getValue () const { return value; }

private:
	T value;
};

/** Operator IDs shared by every value type. */
enum FExpressionOperator : int32
{
	kOperatorNone = 0,
	kOperatorAdd = 1,
	kOperatorSubtract = 2,
	kOperatorMultiply = 3,
	kOperatorDivide = 4,
	kOperatorGreater = 5,
	kOperatorLess = 6,
	kOperatorEqual = 7,
	kOperatorNotEqual = 8,
	kOperatorAnd = 9,
	kOperatorOr = 10,
};

/** A binary operation; both sides are owned. Evaluating it evaluates the
 * right side first, then the left; a missing side or the ID 0 gives the
 * empty value. Arithmetic gives doubles (division by 0 gives 0), the
 * comparisons and logic give the integers 1 and 0. */
template <class T> class FOperationNode : public FExpressionNode<T>
{
public:
	explicit FOperationNode (int32 id = 0, FExpressionNode<T>* left = nullptr, FExpressionNode<T>* right = nullptr)
	: id (id), left (left), right (right)
	{
	}
	/** Each value in a new data node. */
	FOperationNode (const T& leftValue, const T& rightValue, int32 id)
	: id (id), left (new FDataNode<T> (leftValue)), right (new FDataNode<T> (rightValue))
	{
	}
	~FOperationNode () override
	{
		delete left;
		delete right;
	}
	FOperationNode (const FOperationNode&) = delete;
	FOperationNode& operator= (const FOperationNode&) = delete;

	T evaluate () const override
	{
		if (id == kOperatorNone || !left || !right)
			return T ();
		T r = right->evaluate ();
		T l = left->evaluate ();
		return apply (l, r);
	}
	void toString (String& out) const override
	{
		static const char8* const texts[] = {"", "+", "-", "*", "/", ">", "<", "==", "!=", "&&", "||"};
		out.assign (id >= 0 && id <= kOperatorOr ? texts[id] : "");
	}
	FExpressionNode<T>* clone () const override
	{
		FOperationNode* copy = newOfSameKind ();
		copy->id = id;
		copy->left = left ? left->clone () : nullptr;
		copy->right = right ? right->clone () : nullptr;
		return copy;
	}
	void accept (FExpressionVisitor<T>& visitor) override { visitor.visitOperation (*this); }
	FExpressionNode<T>* getLeft () const override { return left; }
	FExpressionNode<T>* getRight () const override { return right; }

	int32 getId () const { return id; }
	/** Takes over the node (deleting a side it replaces). */
	void setLeft (FExpressionNode<T>* node)
	{
		if (node != left)
			delete left;
		left = node;
	}
	void setRight (FExpressionNode<T>* node)
	{
		if (node != right)
			delete right;
		right = node;
	}

protected:
	/** The operators of every value type, on evaluated sides. */
	T apply (const T& l, const T& r) const
	{
		switch (id)
		{
		case kOperatorAdd: return T::fromDouble (l.toDouble () + r.toDouble ());
		case kOperatorSubtract: return T::fromDouble (l.toDouble () - r.toDouble ());
		case kOperatorMultiply: return T::fromDouble (l.toDouble () * r.toDouble ());
		case kOperatorDivide:
		{
			double divisor = r.toDouble ();
			return T::fromDouble (divisor == 0 ? 0.0 : l.toDouble () / divisor);
		}
		case kOperatorGreater: return T::fromInteger (l.compareTo (r) == 1 ? 1 : 0);
		case kOperatorLess: return T::fromInteger (l.compareTo (r) == -1 ? 1 : 0);
		case kOperatorEqual: return T::fromInteger (l.equals (r) ? 1 : 0);
		case kOperatorNotEqual: return T::fromInteger (l.equals (r) ? 0 : 1);
		case kOperatorAnd: return T::fromInteger (l.toInt64 () != 0 && r.toInt64 () != 0 ? 1 : 0);
		case kOperatorOr: return T::fromInteger (l.toInt64 () != 0 || r.toInt64 () != 0 ? 1 : 0);
		default: return T ();
		}
	}
	/** An empty operation of this node's class (clone fills it). */
	virtual FOperationNode* newOfSameKind () const { return new FOperationNode; }

	int32 id;
	FExpressionNode<T>* left;
	FExpressionNode<T>* right;
};

/** Builds a tree from a text. Tokens are runs of characters of one class:
 * separators (white space, never part of a token), brackets ( [ { and ) ] },
 * operator characters + - * / & | = < > ! ~ and ordinary characters (the
 * rest, so "1.5" and "a.b" are one token). Double quotes switch quoting (in
 * quotes every character is ordinary); a backslash stays in the token and
 * makes a quote after it part of the token. Operator characters at the end
 * of the text are not used. Subclasses make their own nodes. */
template <class T> class FExpressionParser
{
public:
	virtual ~FExpressionParser () = default;

	/** The root of the tree (the caller deletes it), or null for an empty
	 * text. The cursor ends after the text, or after the bracket that closed
	 * a sub-expression. */
	virtual FExpressionNode<T>* parse (const char*& cursor)
	{
		FExpressionNode<T>* left = nullptr;
		FOperationNode<T>* pending = nullptr; // an operation still waiting for its right side
		std::string token;
		int32 tokenClass = kSeparator;
		bool quoting = false;
		char previous = 0;

		auto place = [&] (FExpressionNode<T>* node)
		{
			if (!left)
				left = node;
			else if (pending)
			{
				pending->setRight (node);
				pending = nullptr;
			}
			else
				delete node; // an operand after an operand: nothing to join it with
		};
		auto useToken = [&] ()
		{
			if (token.empty ())
				return;
			if (!left || pending)
				place (newDataNode (token.c_str ()));
			else
			{
				// With a left side and no pending operation the token is an operator.
				FOperationNode<T>* operation = newOperationNode (getOperatorId (token.c_str ()));
				operation->setLeft (left);
				left = pending = operation;
			}
			token.clear ();
		};

		if (!cursor)
			return nullptr;
		for (;;)
		{
			char c = *cursor;
			if (c == 0)
			{
				// The end counts as an operator character: a trailing operator stays unused.
				if (tokenClass != kOperatorChars)
					useToken ();
				break;
			}
			cursor++;
			if (c == '"' && previous != '\\')
			{
				if (!quoting && tokenClass != kOrdinary)
					useToken ();
				quoting = !quoting;
				tokenClass = kOrdinary;
				previous = c;
				continue;
			}
			previous = c;
			int32 kind = quoting ? kOrdinary : classOf (c);
			if (kind != tokenClass)
			{
				useToken ();
				tokenClass = kind;
			}
			if (kind == kSeparator)
				continue;
			if (kind == kOpen)
			{
				if (depth >= kMaxDepth)
				{
					// Texts come from files: nesting this deep is refused, not
					// followed until the stack runs out.
					while (*cursor)
						cursor++;
					break;
				}
				depth++;
				place (parse (cursor));
				depth--;
				tokenClass = kSeparator;
				previous = 0;
				continue;
			}
			if (kind == kClose)
				break;
			token += c;
		}
		return left;
	}
	/** 1 to 10 for "+", "-", "*", "/", ">", "<", "==", "!=", "&&", "||"; 0 otherwise. */
	virtual int32 getOperatorId (const char* token)
	{
		static const char* const texts[] = {"+", "-", "*", "/", ">", "<", "==", "!=", "&&", "||"};
		for (int32 i = 0; i < 10; i++)
			if (std::string (token) == texts[i])
				return i + 1;
		return kOperatorNone;
	}
	/** A data node holding the token as an owned 8-bit text. */
	virtual FExpressionNode<T>* newDataNode (const char* token) { return new FDataNode<T> (T::fromText8 (token)); }
	/** An operation without sides. */
	virtual FOperationNode<T>* newOperationNode (int32 id) { return new FOperationNode<T> (id); }

	/** Brackets nested deeper end the text there. */
	static constexpr int32 kMaxDepth = 256;

protected:
	enum CharClass : int32
	{
		kSeparator,
		kOpen,
		kClose,
		kOperatorChars,
		kOrdinary,
	};

	int32 depth = 0;

	static int32 classOf (char c)
	{
		if (std::isspace (static_cast<unsigned char> (c)))
			return kSeparator;
		switch (c)
		{
		case '(':
		case '[':
		case '{': return kOpen;
		case ')':
		case ']':
		case '}': return kClose;
		case '+':
		case '-':
		case '*':
		case '/':
		case '&':
		case '|':
		case '=':
		case '<':
		case '>':
		case '!':
		case '~': return kOperatorChars;
		default: return kOrdinary;
		}
	}
};
