# A study on the base case heat_conduction.i: twice the elements along the bar, a better-conducting
# steel and a shorter run; everything else as in the base. ':=' replaces a value the base set (a
# plain '=' for a name the base already has is reported as a duplicate field).
!include heat_conduction.i

Mesh/nx := 80
Materials/steel/values := '50.0 466.0 7850.0'
Solver/end_time := 20.0
