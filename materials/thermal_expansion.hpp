#pragma once
// Thermal expansion models: the thermal strain function of a medium, an
// antiderivative of its expansion coefficient; the difference of two values is the
// relative length change between the two temperatures. Models are immutable.
#include <string>

class k_CTE_Interface {
public:
    virtual ~k_CTE_Interface() = default;
    // Temperature in degrees Celsius.
    virtual double evaluate(double tem) const = 0;
    virtual std::string listing() const = 0;
};

// alpha(T) = 1e-6 (CTE0 + CTE1 (T - T0) + CTE2 (T - T0)^2) per degree, integrated as
// 1e-6 (CTE0 T + CTE1 (T - T0)^2 / 2 + CTE2 (T - T0)^3 / 3): the first term uses T, so
// the value at T0 is 1e-6 CTE0 T0. The values are taken as given.
class k_Quad_CTE final : public k_CTE_Interface {
public:
    k_Quad_CTE() = default;
    k_Quad_CTE(double cte0, double cte1, double cte2, double t0)
        : CTE0_(cte0), CTE1_(cte1), CTE2_(cte2), T0_(t0) {}

    double evaluate(double tem) const override;
    std::string listing() const override;

private:
    double CTE0_ = 0.0, CTE1_ = 0.0, CTE2_ = 0.0;
    double T0_ = 20.0;
    std::string name_ = "Quadratic Polynomial";
};
