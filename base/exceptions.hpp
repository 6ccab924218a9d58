#pragma once
// The two exception types of the program. Every error the program detects is an
// APPception carrying its finished message; a failed Eigen consistency check is
// an E_ception carrying the text of the failed condition.
#include <exception>
#include <string>

class APPception : public std::exception {
public:
    explicit APPception(const std::string& message) : message_(message) {}
    APPception(const APPception&) = default;
    APPception& operator=(const APPception&) = default;
    ~APPception() override = default;
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

class E_ception : public std::exception {
public:
    explicit E_ception(const std::string& message) : message_(message) {}
    E_ception(const E_ception&) = default;
    E_ception& operator=(const E_ception&) = default;
    ~E_ception() override = default;
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};
