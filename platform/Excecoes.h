#pragma once
// The exception classes every layer shares.
#include <exception>
#include <string>

namespace vorn {

// The plain exception: a message only. The message is kept as the system keeps
// every text, in Windows-1252 (Message()); what() gives it in UTF-8, the form a
// person reads, so no caller has to convert it.
class Exception : public std::exception {
public:
  explicit Exception(std::string mensagem);
  ~Exception() override = default;
  const std::string& Message() const noexcept { return mensagem_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

private:
  std::string mensagem_;
  std::string utf8_;
};

// A text that does not convert to a number or a date, or a format pattern that
// does not fit its arguments.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// The Windows-1252 message of any failure: the kept text of the system's own
// exceptions, the UTF-8 text of any other converted back.
std::string MensagemDe(const std::exception& e);

}  // namespace vorn
