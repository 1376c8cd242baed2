// Text that another process rewrites while the library reads it, made
// deterministic: the text lies across the end of a page, and the page after
// it can be read only once a handler has rewritten the text's first bytes.
// The handler runs at the first read of that page, so whatever reads the text
// sees its start as it was and its rest after the rewrite, as a reader racing
// the client would.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>

class PageTurnRewrite {
 public:
  // Room for a text of up to a page, `beforeTurn` bytes of it before the turn.
  explicit PageTurnRewrite(size_t beforeTurn);
  ~PageTurnRewrite();
  PageTurnRewrite(const PageTurnRewrite&) = delete;
  PageTurnRewrite& operator=(const PageTurnRewrite&) = delete;

  char* text() const { return text_; }
  // Writes `bytes` at the text's start now (both pages readable).
  void Put(const std::string& bytes);
  // Shuts the page after the turn: its first read writes `start` over the
  // text's first bytes, opens the page again and lets the read go on.
  void RewriteAtTurn(const std::string& start);
  // Rewrites made so far.
  int Rewrites() const { return rewrites_; }

 private:
  static LONG CALLBACK Handler(EXCEPTION_POINTERS* info);

  BYTE* region_ = nullptr;
  char* text_ = nullptr;
  std::string start_;
  bool armed_ = false;
  int rewrites_ = 0;
  void* handler_ = nullptr;
};
