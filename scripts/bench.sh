#!/usr/bin/env bash
# Builds, starts a private MariaDB, loads 10,000 and 100,000 generated
# installments and prints the benchmark figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j2 --target bench_dataset bench_receber
cmake --build "$build" -j2 --target bench_reports bench_settlement
cmake --build "$build" -j2 --target bench_sales
cmake --build "$build" -j2 --target bench_refinancing

dbdir="$root/.bench"
port=$(bash "$root/scripts/mariadb-private.sh" start "$dbdir")
sql=(bash "$root/scripts/mariadb-private.sh" sql "$dbdir")
for n in 10000 100000; do
  db=bench$n
  if [ "$("${sql[@]}" -N -e "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema='$db' AND table_name='receber'")" = 0 ] ||
     [ "$("${sql[@]}" -N -e "SELECT COUNT(*) FROM $db.receber")" != "$n" ]; then
    echo "loading $n installments into $db ..."
    "${sql[@]}" -e "DROP DATABASE IF EXISTS $db; CREATE DATABASE $db"
    "${sql[@]}" "$db" <"$root/data/schema.sql"
    /usr/bin/python3 "$root/scripts/gen_demo.py" --seed 7 --installments "$n" --today 2026-06-30 | "${sql[@]}" "$db"
  fi
done
# The open-installments listing prints only open rows: these two hold
# 10,000 and 100,000 generated installments with the settlement undone.
for n in 10000 100000; do
  db=benchopen$n
  if [ "$("${sql[@]}" -N -e "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema='$db' AND table_name='receber'")" = 0 ] ||
     [ "$("${sql[@]}" -N -e "SELECT COUNT(*) FROM $db.receber WHERE DataQuitacao IS NULL")" != "$n" ]; then
    echo "preparing $n open installments in $db ..."
    "${sql[@]}" -e "DROP DATABASE IF EXISTS $db; CREATE DATABASE $db"
    "${sql[@]}" "$db" <"$root/data/schema.sql"
    "${sql[@]}" "$db" -e "INSERT INTO configuracao SELECT * FROM bench100000.configuracao;
      INSERT INTO receber SELECT * FROM bench100000.receber ORDER BY Controle LIMIT $n;
      UPDATE receber SET DataQuitacao = NULL, Pago = NULL, NFCancelada = 'N',
        CodigoParcela = IF(CodigoParcela = -1, 1, CodigoParcela);"
  fi
done

# Settlements: 100,000 open installments with a cash book of 1,000,000
# rows, and the same with 10,000 rows. Each run settles 201 of them, so the
# databases are made afresh every time.
for cash in 1000000 10000; do
  db=benchpost$cash
  echo "preparing $db (100,000 installments, $cash cash rows) ..."
  "${sql[@]}" -e "DROP DATABASE IF EXISTS $db; CREATE DATABASE $db"
  "${sql[@]}" "$db" <"$root/data/schema.sql"
  "${sql[@]}" "$db" -e "INSERT INTO receber SELECT * FROM benchopen100000.receber;
    INSERT INTO funcionario SELECT * FROM bench100000.funcionario;
    INSERT INTO caixa (CodigoNota, CodigoCliente, Descricao, Data, Credito, Opcao, Tipo, Usuario,
      Tp, Condicao, Hora, Turno, especie, codigofilial, filial, es, valor, numeroautenticacao)
    SELECT seq % 90000, seq % 5000, 'CLIENTE', '2026-01-01' + INTERVAL (seq % 365) DAY,
      (seq % 1000) / 10, '2', 'CREDITO', 'CAIXA', '1', 'DINHEIRO', '10:00:00', '1',
      'Recebimento Crediario Dinheiro', 1, 'LOJA', 'E', (seq % 1000) / 10, seq
    FROM seq_1_to_$cash;"
done

# Sale cancellation: 100,000 installments, 1,000,000 cash rows and 500,000
# sold items (20,000 sales of 2,000 products). Made once: the bench leaves
# the rows as it found them.
db=benchsales
if [ "$("${sql[@]}" -N -e "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema='$db' AND table_name='itenssaida'")" = 0 ] ||
   [ "$("${sql[@]}" -N -e "SELECT (SELECT COUNT(*) FROM $db.itenssaida) = 500000 AND (SELECT COUNT(*) FROM $db.caixa) = 1000000 AND (SELECT COUNT(*) FROM $db.receber) = 100000")" != 1 ]; then
  echo "preparing $db (100,000 installments, 1,000,000 cash rows, 500,000 sold items) ..."
  "${sql[@]}" -e "DROP DATABASE IF EXISTS $db; CREATE DATABASE $db"
  "${sql[@]}" "$db" <"$root/data/schema.sql"
  "${sql[@]}" "$db" -e "INSERT INTO receber SELECT * FROM benchopen100000.receber;
    INSERT INTO produto (CodigoProduto, Descricao, Quantidade)
    SELECT seq, CONCAT('PRODUTO ', seq), 100 FROM seq_1_to_2000;
    INSERT INTO saida (Codigonota, Codigocliente, Cliente, Data, Total, Parcela, Descparcela,
      NFCancelada, tipopagamento)
    SELECT seq, seq % 5000, CONCAT('CLIENTE ', seq % 5000), '2026-01-01' + INTERVAL (seq % 365) DAY,
      250, 25, 'CREDIARIO 10X', 'N', 'CREDIARIO' FROM seq_1_to_20000;
    INSERT INTO itenssaida (Data, Codigoproduto, Produto, Preco, Qt, Codigonota, Codigocliente)
    SELECT '2026-01-01' + INTERVAL (seq % 365) DAY, 1 + seq % 2000, 'PRODUTO', 10, 1,
      1 + seq % 20000, seq % 5000 FROM seq_1_to_500000;
    INSERT INTO caixa (CodigoNota, CodigoCliente, Descricao, Data, Credito, Opcao, Tipo, Usuario,
      Tp, Condicao, Hora, Turno, especie, codigofilial, filial, es, valor, numeroautenticacao)
    SELECT seq % 90000, seq % 5000, 'CLIENTE', '2026-01-01' + INTERVAL (seq % 365) DAY,
      (seq % 1000) / 10, '2', 'CREDITO', 'CAIXA', '1', 'DINHEIRO', '10:00:00', '1',
      'Recebimento Crediario Dinheiro', 1, 'LOJA', 'E', (seq % 1000) / 10, seq
    FROM seq_1_to_1000000;"
fi

# Refinancing: 100,000 open installments, 120 of them of one client (code
# 900001) and without any mark. The bench undoes every refinancing it makes,
# the database is made afresh all the same.
db=benchrefin100000
echo "preparing $db (100,000 installments, 120 of one client) ..."
"${sql[@]}" -e "DROP DATABASE IF EXISTS $db; CREATE DATABASE $db"
"${sql[@]}" "$db" <"$root/data/schema.sql"
"${sql[@]}" "$db" -e "INSERT INTO receber SELECT * FROM benchopen100000.receber;
  INSERT INTO funcionario SELECT * FROM bench100000.funcionario;
  INSERT INTO filial SELECT * FROM bench100000.filial;
  INSERT INTO cliente SELECT * FROM bench100000.cliente;
  UPDATE receber SET TotalPg = NULL, valorcomjuros = NULL, NomeComputador = NULL,
    reffinan = NULL, datareffinan = NULL;
  UPDATE receber SET CodigoCliente = 900001, Nome = 'CLIENTE REFINANCIAMENTO', nfce = NULL
    ORDER BY Controle LIMIT 120;"

"$build/bin/bench_settlement" "$port" benchpost1000000 benchpost10000 200
"$build/bin/bench_dataset" "$port" bench10000 bench100000 "${1:-1000}"
"$build/bin/bench_reports" "$port" benchopen10000 benchopen100000
"$build/bin/bench_receber" "$port" bench100000
"$build/bin/bench_sales" "$port" benchsales
"$build/bin/bench_refinancing" "$port" benchrefin100000 100
echo "(the bench server keeps running in .bench/; stop it with scripts/mariadb-private.sh stop .bench)"
